// A stand-in for message boxes: records every box asked for and answers from
// a script (IDOK, or the default button, when the script has run out).
// Installed for the lifetime of the object.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace lv::test {

class CRecordingMessageBox {
 public:
  struct CShownBox {
    std::u16string m_Text;
    std::u16string m_Caption;
    unsigned m_Style;
  };

  CRecordingMessageBox();
  ~CRecordingMessageBox();

  void ScriptAnswer(int answer);
  std::vector<CShownBox> Shown() const;

 private:
  class CBackend;
  std::shared_ptr<CBackend> m_Backend;
  std::shared_ptr<IMessageBoxBackend> m_Previous;
};

}  // namespace lv::test
