#include "platform/launcher.h"

#include <gio/gio.h>
#include <unistd.h>

#include <mutex>

#include "platform/file_uri.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/utf16.h"

namespace lv {

namespace {

// D-Bus names of the file manager's interface.
constexpr char kFileManagerName[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";
constexpr char kFileManagerInterface[] = "org.freedesktop.FileManager1";
// A file manager that must first be started by D-Bus activation may take a
// moment; one that has not answered by then counts as missing. The window
// does not wait for it: the call is asynchronous.
constexpr int kFileManagerTimeoutMs = 5000;
const auto kPrivateBusFlags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

constexpr char16_t kNoProgramReason[] = u"起動するプログラムが指定されていません。";
constexpr char16_t kNoChooserReason[] = u"アプリケーションを選択する画面を表示できません。";

template <typename T>
struct CGObjectDeleter {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using CGObjectPtr = std::unique_ptr<T, CGObjectDeleter<T>>;

// Owns the error a GLib call reports.
class CGError {
 public:
  CGError() = default;
  ~CGError() {
    if (m_pError) g_error_free(m_pError);
  }
  CGError(const CGError&) = delete;
  CGError& operator=(const CGError&) = delete;

  GError** Out() { return &m_pError; }
  std::u16string Reason() const { return m_pError ? Utf8ToUtf16(m_pError->message) : std::u16string(); }

 private:
  GError* m_pError = nullptr;
};

CLaunchResult Failure(std::u16string reason) { return {ELaunchEnd::Failed, std::move(reason)}; }

// Leaves this program's session, so that the end of this program or of the
// terminal it runs in reaches no program it started.
void DetachFromSession(gpointer) { setsid(); }

CGObjectPtr<GFile> FileOf(std::u16string_view path) {
  return CGObjectPtr<GFile>(g_file_new_for_path(Utf16ToUtf8(path).c_str()));
}

CLaunchResult LaunchWith(GAppInfo* application, GFile* file) {
  GList files{file, nullptr, nullptr};
  CGError error;
  if (!g_app_info_launch(application, &files, nullptr, error.Out())) return Failure(error.Reason());
  return {ELaunchEnd::Started, {}};
}

CLaunchResult LaunchDefaultFor(const char* contentType, GFile* file) {
  const CGObjectPtr<GAppInfo> application(g_app_info_get_default_for_type(contentType, FALSE));
  if (!application) return {ELaunchEnd::NoApplication, {}};
  return LaunchWith(application.get(), file);
}

std::u16string_view FolderOf(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos) return u".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::mutex g_LauncherMutex;
std::shared_ptr<ILauncher> g_Launcher;

}  // namespace

// One open or show that waits on GIO. It holds the launcher's cancellable,
// so that its end, which GLib delivers later on the UI thread, can tell
// whether the launcher is still there; an end after the launcher has gone
// touches nothing.
class CSystemLauncher::CPendingLaunch {
 public:
  // The file's type, then its default application.
  static void StartOpen(CSystemLauncher& launcher, std::u16string_view path) {
    auto* pending = new CPendingLaunch(launcher, path);
    const CGObjectPtr<GFile> file = FileOf(path);
    g_file_query_info_async(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                            G_PRIORITY_DEFAULT, pending->m_Cancellable.get(), OnContentType, pending);
  }

  // The bus, then the file manager's ShowItems; when no file manager takes
  // the request, the file's folder opens.
  static void StartShow(CSystemLauncher& launcher, std::u16string_view path) {
    auto* pending = new CPendingLaunch(launcher, path);
    GCancellable* cancellable = pending->m_Cancellable.get();
    if (pending->m_SessionBus) {
      g_bus_get(G_BUS_TYPE_SESSION, cancellable, OnBus, pending);
    } else {
      g_dbus_connection_new_for_address(launcher.m_BusAddress.c_str(), kPrivateBusFlags, nullptr, cancellable, OnBus,
                                        pending);
    }
  }

 private:
  CPendingLaunch(CSystemLauncher& launcher, std::u16string_view path)
      : m_pLauncher(&launcher),
        m_Cancellable(G_CANCELLABLE(g_object_ref(launcher.m_pCancellable))),
        m_Path(path),
        m_SessionBus(launcher.m_BusAddress.empty()) {}

  bool LauncherGone() const { return g_cancellable_is_cancelled(m_Cancellable.get()) != FALSE; }

  void OpenFolder() {
    const std::u16string folder(FolderOf(m_Path));
    FinishOpen(*m_pLauncher, folder, m_pLauncher->OpenFile(folder));
  }

  static void OnContentType(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<CPendingLaunch> pending(static_cast<CPendingLaunch*>(data));
    CGError error;
    const CGObjectPtr<GFileInfo> info(g_file_query_info_finish(G_FILE(source), result, error.Out()));
    if (pending->LauncherGone()) return;
    CLaunchResult end = Failure(error.Reason());
    if (info) {
      const char* contentType = g_file_info_get_content_type(info.get());
      end = contentType ? LaunchDefaultFor(contentType, G_FILE(source)) : CLaunchResult{ELaunchEnd::NoApplication, {}};
    }
    FinishOpen(*pending->m_pLauncher, pending->m_Path, end);
  }

  static void OnBus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CPendingLaunch> pending(static_cast<CPendingLaunch*>(data));
    CGError error;
    const CGObjectPtr<GDBusConnection> connection(pending->m_SessionBus
                                                      ? g_bus_get_finish(result, error.Out())
                                                      : g_dbus_connection_new_for_address_finish(result, error.Out()));
    if (pending->LauncherGone()) return;
    if (!connection) {
      pending->OpenFolder();
      return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", FileUri(pending->m_Path).c_str());
    GCancellable* cancellable = pending->m_Cancellable.get();
    g_dbus_connection_call(connection.get(), kFileManagerName, kFileManagerPath, kFileManagerInterface, "ShowItems",
                           g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs,
                           cancellable, OnShowItemsReply, pending.release());
  }

  static void OnShowItemsReply(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<CPendingLaunch> pending(static_cast<CPendingLaunch*>(data));
    CGError error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.Out());
    const bool shown = reply != nullptr;
    if (reply) g_variant_unref(reply);
    if (!shown && !pending->LauncherGone()) pending->OpenFolder();
  }

  CSystemLauncher* m_pLauncher;
  CGObjectPtr<GCancellable> m_Cancellable;
  std::u16string m_Path;
  bool m_SessionBus;
};

void FinishOpen(ILauncher& launcher, std::u16string_view path, CLaunchResult result) {
  if (result.m_End == ELaunchEnd::NoApplication) result = launcher.ChooseApplication(path);
  if (result.m_End == ELaunchEnd::Failed) {
    ShowMessageBox(FormatText(kOpenFailedMessage, path, result.m_Reason), MB_OK | MB_ICONWARNING);
  }
}

CSystemLauncher::CSystemLauncher(std::string busAddress)
    : m_BusAddress(std::move(busAddress)), m_pCancellable(g_cancellable_new()) {}

CSystemLauncher::~CSystemLauncher() {
  g_cancellable_cancel(m_pCancellable);
  g_object_unref(m_pCancellable);
}

CLaunchResult CSystemLauncher::StartProgram(const std::vector<std::u16string>& arguments) {
  if (arguments.empty() || arguments[0].empty()) return Failure(kNoProgramReason);
  std::vector<std::string> bytes;
  bytes.reserve(arguments.size());
  for (const std::u16string& argument : arguments) bytes.push_back(Utf16ToUtf8(argument));
  std::vector<char*> argv;
  for (std::string& argument : bytes) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program from an
  // intermediate child that it reaps at once: the program is adopted by the
  // system's reaper and never becomes a zombie of this process. Descriptors
  // other than the standard three are closed in the child.
  CGError error;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, DetachFromSession, nullptr, nullptr, error.Out())) {
    return Failure(error.Reason());
  }
  return {ELaunchEnd::Started, {}};
}

// The type query may read the file, which on a network path can take long.
CLaunchResult CSystemLauncher::OpenFile(std::u16string_view path) {
  CPendingLaunch::StartOpen(*this, path);
  return {ELaunchEnd::Pending, {}};
}

CLaunchResult CSystemLauncher::OpenFileAs(std::u16string_view path, std::string_view contentType) {
  const CGObjectPtr<GFile> file = FileOf(path);
  return LaunchDefaultFor(std::string(contentType).c_str(), file.get());
}

CLaunchResult CSystemLauncher::ShowInFileManager(std::u16string_view path) {
  CPendingLaunch::StartShow(*this, path);
  return {ELaunchEnd::Pending, {}};
}

CLaunchResult CSystemLauncher::ChooseApplication(std::u16string_view) { return Failure(kNoChooserReason); }

CLaunchResult LaunchApplication(GAppInfo* application, std::u16string_view path) {
  return LaunchWith(application, FileOf(path).get());
}

std::shared_ptr<ILauncher> GetLauncher() {
  std::lock_guard lock(g_LauncherMutex);
  if (!g_Launcher) g_Launcher = std::make_shared<CSystemLauncher>();
  return g_Launcher;
}

std::shared_ptr<ILauncher> SetLauncher(std::shared_ptr<ILauncher> launcher) {
  std::lock_guard lock(g_LauncherMutex);
  std::swap(g_Launcher, launcher);
  return launcher;
}

}  // namespace lv
