/*
 * Installs a message-box backend that records each box shown and answers from a queue of scripted
 * answers, restoring the earlier backend on destruction.
 */
#include "tests/support/recording_message_box.h"

namespace lv::test {

class CRecordingMessageBox::CBackend : public IMessageBoxBackend {
 public:
  int Show(std::u16string_view text, std::u16string_view caption, unsigned style) override {
    std::lock_guard lock(m_Mutex);
    m_Shown.push_back({std::u16string(text), std::u16string(caption), style});
    // Each scripted answer is used once, in order: after ScriptAnswer(IDNO), the first box gets
    // IDNO and the second gets the default answer.
    if (!m_Answers.empty()) {
      const int answer = m_Answers.front();
      m_Answers.pop_front();
      return answer;
    }
    // With no script left, a box whose low four style bits equal MB_YESNO gets IDNO when
    // MB_DEFBUTTON2 is set and IDYES otherwise; every other box gets IDOK.
    if ((style & 0xF) == MB_YESNO) return (style & MB_DEFBUTTON2) ? IDNO : IDYES;
    return IDOK;
  }

  mutable std::mutex m_Mutex;
  std::vector<CShownBox> m_Shown;
  std::deque<int> m_Answers;
};

CRecordingMessageBox::CRecordingMessageBox() : m_Backend(std::make_shared<CBackend>()) {
  m_Previous = SetMessageBoxBackend(m_Backend);
}

CRecordingMessageBox::~CRecordingMessageBox() { SetMessageBoxBackend(m_Previous); }

void CRecordingMessageBox::ScriptAnswer(int answer) {
  std::lock_guard lock(m_Backend->m_Mutex);
  m_Backend->m_Answers.push_back(answer);
}

std::vector<CRecordingMessageBox::CShownBox> CRecordingMessageBox::Shown() const {
  std::lock_guard lock(m_Backend->m_Mutex);
  return m_Backend->m_Shown;
}

}  // namespace lv::test
