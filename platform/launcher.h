// The launcher: how a hit leaves the program for another one, the way a
// desktop launch does it. A program starts from an argument vector (never
// through a shell) and then lives on its own: nothing waits for it, it keeps
// running when this program ends, and it is reaped, so no zombie is left. A
// file opens with the default application of its content type (the one
// xdg-open picks, through GIO); a file is shown selected in the file manager
// over D-Bus. What may wait on another service (a file's type on a network
// path, the file manager's answer) runs asynchronously: the call returns at
// once and the end is told later on the UI thread. The window reaches the
// launcher through GetLauncher(); the wx side installs one with the
// Open-with chooser, tests install a stand-in.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GAppInfo GAppInfo;
typedef struct _GCancellable GCancellable;

namespace lv {

// How a launch ended.
enum class ELaunchEnd {
  Started,        // the program runs, or the application took the request
  NoApplication,  // no application is associated with the file's type
  Failed,         // nothing started; m_Reason says why
  Pending,        // the launch goes on; the launcher tells its end itself (FinishOpen)
};

struct CLaunchResult {
  ELaunchEnd m_End = ELaunchEnd::Failed;
  std::u16string m_Reason;  // for Failed: the system's own words

  bool Started() const { return m_End == ELaunchEnd::Started; }
};

// The content type whose default application is the desktop's text editor.
inline constexpr std::string_view kTextContentType = "text/plain";

// The message of a file that no application could open (the path, then the
// system's reason).
inline constexpr char16_t kOpenFailedMessage[] = u"ファイルを開けませんでした。\r\n%s\r\n%s";

class ILauncher {
 public:
  virtual ~ILauncher() = default;

  // Starts arguments[0] with the whole vector as its arguments, each element
  // one argument byte for byte. A program without '/' is looked up in PATH,
  // as a desktop launch does. Returns once the program runs (or could not be
  // executed), never waiting for it to end.
  virtual CLaunchResult StartProgram(const std::vector<std::u16string>& arguments) = 0;
  // Opens the file with the default application of its content type;
  // NoApplication when there is none. Pending when the type is still being
  // found: the open then ends through FinishOpen.
  virtual CLaunchResult OpenFile(std::u16string_view path) = 0;
  // Opens the file with the default application of `contentType`, whatever
  // the file's own type; NoApplication when there is none.
  virtual CLaunchResult OpenFileAs(std::u16string_view path, std::string_view contentType) = 0;
  // Shows the file selected in the file manager; when no file manager takes
  // the request, opens the file's folder instead. Pending while the file
  // manager has not answered: the folder's open then ends through FinishOpen.
  virtual CLaunchResult ShowInFileManager(std::u16string_view path) = 0;
  // Lets the user choose the application that opens the file ("Open with").
  virtual CLaunchResult ChooseApplication(std::u16string_view path) = 0;
};

// The end of an open of `path` with `result`: when no application is
// associated with the type the user chooses one (ChooseApplication), and a
// failure is told in a message box. Started and Pending tell nothing.
void FinishOpen(ILauncher& launcher, std::u16string_view path, CLaunchResult result);

// The launcher of the desktop: GLib's spawn, GIO's default applications and
// the file manager's D-Bus interface org.freedesktop.FileManager1. It has no
// window toolkit, so its ChooseApplication fails; platform/ui adds the
// chooser. Use on the UI thread, whose GLib main context runs the ends of
// OpenFile and ShowInFileManager; an end still pending when the launcher is
// destroyed is dropped.
class CSystemLauncher : public ILauncher {
 public:
  // `busAddress`: the D-Bus bus to find the file manager on; empty for the
  // session bus.
  explicit CSystemLauncher(std::string busAddress = {});
  ~CSystemLauncher() override;
  CSystemLauncher(const CSystemLauncher&) = delete;
  CSystemLauncher& operator=(const CSystemLauncher&) = delete;

  CLaunchResult StartProgram(const std::vector<std::u16string>& arguments) override;
  CLaunchResult OpenFile(std::u16string_view path) override;
  CLaunchResult OpenFileAs(std::u16string_view path, std::string_view contentType) override;
  CLaunchResult ShowInFileManager(std::u16string_view path) override;
  CLaunchResult ChooseApplication(std::u16string_view path) override;

 private:
  class CPendingLaunch;

  std::string m_BusAddress;
  // Cancelled when the launcher goes: what is still pending ends unseen.
  GCancellable* m_pCancellable;
};

// Opens the file with the application, as every open of the launcher does.
CLaunchResult LaunchApplication(GAppInfo* application, std::u16string_view path);

// The installed launcher; a CSystemLauncher until one is installed.
std::shared_ptr<ILauncher> GetLauncher();
// Installs a launcher and returns the one it replaces.
std::shared_ptr<ILauncher> SetLauncher(std::shared_ptr<ILauncher> launcher);

}  // namespace lv
