#include "tests/support/recording_launcher.h"

#include <mutex>

#include "platform/utf16.h"

namespace lv::test {

class CRecordingLauncher::CStandIn : public ILauncher {
 public:
  CLaunchResult StartProgram(const std::vector<std::u16string>& arguments) override {
    return Record(ERequest::StartProgram, arguments);
  }
  CLaunchResult OpenFile(std::u16string_view path) override {
    return Record(ERequest::OpenFile, {std::u16string(path)});
  }
  CLaunchResult OpenFileAs(std::u16string_view path, std::string_view contentType) override {
    return Record(ERequest::OpenFileAs, {std::u16string(path), AsciiToUtf16(contentType)});
  }
  CLaunchResult ShowInFileManager(std::u16string_view path) override {
    return Record(ERequest::ShowInFileManager, {std::u16string(path)});
  }
  CLaunchResult ChooseApplication(std::u16string_view path) override {
    return Record(ERequest::ChooseApplication, {std::u16string(path)});
  }

  std::mutex m_Mutex;
  std::map<ERequest, CLaunchResult> m_Results;
  std::vector<CRequest> m_Requests;

 private:
  // A scripted result is not used up: it answers every later request of its kind, and without one
  // a request gets Started with an empty second field.
  CLaunchResult Record(ERequest kind, std::vector<std::u16string> arguments) {
    std::lock_guard lock(m_Mutex);
    m_Requests.push_back({kind, std::move(arguments)});
    const auto scripted = m_Results.find(kind);
    return scripted == m_Results.end() ? CLaunchResult{ELaunchEnd::Started, {}} : scripted->second;
  }
};

// m_StandIn is declared before m_Previous, so it is already built when SetLauncher receives it.
CRecordingLauncher::CRecordingLauncher()
    : m_StandIn(std::make_shared<CStandIn>()), m_Previous(SetLauncher(m_StandIn)) {}

CRecordingLauncher::~CRecordingLauncher() { SetLauncher(m_Previous); }

void CRecordingLauncher::ScriptResult(ERequest kind, CLaunchResult result) {
  std::lock_guard lock(m_StandIn->m_Mutex);
  m_StandIn->m_Results[kind] = std::move(result);
}

std::vector<CRecordingLauncher::CRequest> CRecordingLauncher::Requests() const {
  std::lock_guard lock(m_StandIn->m_Mutex);
  // Returns a copy taken under the lock, which the caller can inspect while more requests arrive.
  return m_StandIn->m_Requests;
}

ILauncher& CRecordingLauncher::Launcher() { return *m_StandIn; }

}  // namespace lv::test
