// The launcher: how a hit leaves the program for another one, the way a
// desktop launch does it. A program starts from an argument vector (never
// through a shell) and then lives on its own: nothing waits for it, it keeps
// running when this program ends, and it is reaped, so no zombie is left. A
// file opens with the default application of its content type (the one
// xdg-open picks, through GIO); a file is shown selected in the file manager
// over D-Bus. The window reaches the launcher through GetLauncher(); the wx
// side installs one with the Open-with chooser, tests install a stand-in.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GAppInfo GAppInfo;

namespace lv {

// How a launch ended.
enum class ELaunchEnd {
  Started,        // the program runs, or the application took the request
  NoApplication,  // no application is associated with the file's type
  Failed,         // nothing started; m_Reason says why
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
  // NoApplication when there is none.
  virtual CLaunchResult OpenFile(std::u16string_view path) = 0;
  // Opens the file with the default application of `contentType`, whatever
  // the file's own type; NoApplication when there is none.
  virtual CLaunchResult OpenFileAs(std::u16string_view path, std::string_view contentType) = 0;
  // Shows the file selected in the file manager; when no file manager takes
  // the request, opens the file's folder instead.
  virtual CLaunchResult ShowInFileManager(std::u16string_view path) = 0;
  // Lets the user choose the application that opens the file ("Open with").
  virtual CLaunchResult ChooseApplication(std::u16string_view path) = 0;
};

// The launcher of the desktop: GLib's spawn, GIO's default applications and
// the file manager's D-Bus interface org.freedesktop.FileManager1. It has no
// window toolkit, so its ChooseApplication fails; platform/ui adds the
// chooser. Use on the UI thread.
class CSystemLauncher : public ILauncher {
 public:
  // `busAddress`: the D-Bus bus to find the file manager on; empty for the
  // session bus.
  explicit CSystemLauncher(std::string busAddress = {});

  CLaunchResult StartProgram(const std::vector<std::u16string>& arguments) override;
  CLaunchResult OpenFile(std::u16string_view path) override;
  CLaunchResult OpenFileAs(std::u16string_view path, std::string_view contentType) override;
  CLaunchResult ShowInFileManager(std::u16string_view path) override;
  CLaunchResult ChooseApplication(std::u16string_view path) override;

 private:
  // Asks the file manager to show the file; false when no file manager
  // took the request.
  bool CallShowItems(std::u16string_view path);

  std::string m_BusAddress;
};

// Opens the file with the application, as every open of the launcher does.
CLaunchResult LaunchApplication(GAppInfo* application, std::u16string_view path);

// The installed launcher; a CSystemLauncher until one is installed.
std::shared_ptr<ILauncher> GetLauncher();
// Installs a launcher and returns the one it replaces.
std::shared_ptr<ILauncher> SetLauncher(std::shared_ptr<ILauncher> launcher);

}  // namespace lv
