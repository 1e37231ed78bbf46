// A stand-in for the launcher: records every request and answers each kind
// of request with a scripted result (Started when none is scripted).
// Installed for the lifetime of the object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/launcher.h"

namespace lv::test {

class CRecordingLauncher {
 public:
  enum class ERequest { StartProgram, OpenFile, OpenFileAs, ShowInFileManager, ChooseApplication };

  struct CRequest {
    ERequest m_Kind;
    // StartProgram: the argument vector; the others: the path, and for
    // OpenFileAs the content type after it.
    std::vector<std::u16string> m_Arguments;

    bool operator==(const CRequest&) const = default;
  };

  CRecordingLauncher();
  ~CRecordingLauncher();
  CRecordingLauncher(const CRecordingLauncher&) = delete;
  CRecordingLauncher& operator=(const CRecordingLauncher&) = delete;

  void ScriptResult(ERequest kind, CLaunchResult result);
  std::vector<CRequest> Requests() const;
  // The stand-in itself, for code that takes the launcher as an argument.
  ILauncher& Launcher();

 private:
  class CStandIn;
  std::shared_ptr<CStandIn> m_StandIn;
  std::shared_ptr<ILauncher> m_Previous;
};

}  // namespace lv::test
