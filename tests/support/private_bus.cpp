/*
 * Starts a private session bus for tests and serves a fake file manager on it. CPrivateBus writes
 * a bus config into a fresh temporary folder, spawns dbus-daemon with it, and keeps the address
 * the daemon prints; its destructor stops the daemon and removes the folder. CFakeFileManager runs
 * a GLib main loop on its own thread that claims the org.freedesktop.FileManager1 name and records
 * the URIs of each ShowItems call. Replies can be held and released later. The constructor blocks
 * until that thread has published its context and loop, and all state shared with the test thread
 * is guarded by m_Mutex.
 */
#include "tests/support/private_bus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/temp_program_folder.h"

// Declared so that posix_spawnp hands the test's own environment to the daemon.
extern char** environ;

namespace lv::test {

namespace {

// The constructor replaces FOLDER with the temporary folder, where the daemon creates its socket;
// the policy lets any connection own any name and send to any destination.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=FOLDER</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

constexpr char kFileManagerXml[] = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// Calls that are not held get an empty reply at once, while held ones stay pending until
// AnswerHeldCalls runs.
void HandleFileManagerCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer manager) {
  if (g_strcmp0(method, "ShowItems") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  std::vector<std::string> uris;
  GVariant* list = g_variant_get_child_value(parameters, 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  // "&s" borrows each string from the variant, so it is copied into a std::string before list is
  // unreffed.
  for (const gchar* uri; g_variant_iter_next(&iter, "&s", &uri);) uris.emplace_back(uri);
  g_variant_unref(list);
  if (!static_cast<CFakeFileManager*>(manager)->RecordShowItems(std::move(uris), invocation))
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Both callbacks are queued with g_main_context_invoke so that they run on the serving thread, and
// G_SOURCE_REMOVE makes each one run only once.
gboolean AnswerHeld(gpointer manager) {
  static_cast<CFakeFileManager*>(manager)->AnswerHeldCalls();
  return G_SOURCE_REMOVE;
}

gboolean QuitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

CPrivateBus::CPrivateBus() {
  // mkdtemp fills in the XXXXXX in place, which gives a folder of our own.
  std::string pattern = (std::filesystem::temp_directory_path() / "lvbus_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make the bus folder";
    return;
  }
  m_Folder = pattern;
  std::string config = kBusConfig;
  // 6 is the length of "FOLDER".
  config.replace(config.find("FOLDER"), 6, m_Folder);
  WriteFile(m_Folder + "/bus.conf", config);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The daemon's stdout goes into the pipe, and the child closes its copy of the read end.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const std::string configArgument = "--config-file=" + m_Folder + "/bus.conf";
  char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArgument.c_str()),
                  const_cast<char*>("--nofork"), const_cast<char*>("--print-address"), nullptr};
  // On failure m_Daemon is -1, so the read below is skipped and the destructor kills nothing.
  if (posix_spawnp(&m_Daemon, "dbus-daemon", &actions, nullptr, argv, environ) != 0) m_Daemon = -1;
  posix_spawn_file_actions_destroy(&actions);
  // Closing the write end here lets fgets see EOF if the daemon exits without printing an address.
  close(pipeFds[1]);
  FILE* output = fdopen(pipeFds[0], "r");
  char line[1024] = {};
  // --print-address writes the address as one line, and the trailing newline is stripped.
  if (m_Daemon > 0 && fgets(line, sizeof line, output) != nullptr) {
    m_Address = line;
    while (!m_Address.empty() && m_Address.back() == '\n') m_Address.pop_back();
  }
  fclose(output);
  if (m_Address.empty()) ADD_FAILURE() << "dbus-daemon gave no address";
}

CPrivateBus::~CPrivateBus() {
  if (m_Daemon > 0) {
    kill(m_Daemon, SIGTERM);
    waitpid(m_Daemon, nullptr, 0);
  }
  if (!m_Folder.empty()) RemoveTree(m_Folder);
}

CFakeFileManager::CFakeFileManager(const std::string& busAddress) {
  // Waits until Serve has set m_pContext and m_pLoop, which later calls queue work onto.
  m_Thread = std::thread([this, busAddress] { Serve(busAddress); });
  std::unique_lock lock(m_Mutex);
  m_Ready.wait(lock, [this] { return m_Started; });
}

CFakeFileManager::~CFakeFileManager() {
  if (m_pLoop) {
    // Both are queued in this order, so held calls get their replies before the loop stops and the
    // connection closes.
    g_main_context_invoke(m_pContext, AnswerHeld, this);
    g_main_context_invoke(m_pContext, QuitLoop, m_pLoop);
  }
  m_Thread.join();
}

std::vector<std::string> CFakeFileManager::ShownUris() const {
  std::lock_guard lock(m_Mutex);
  return m_ShownUris;
}

bool CFakeFileManager::RecordShowItems(std::vector<std::string> uris, GDBusMethodInvocation* invocation) {
  std::lock_guard lock(m_Mutex);
  m_ShownUris.insert(m_ShownUris.end(), uris.begin(), uris.end());
  // Returning true tells the handler to leave the invocation unanswered, while URIs are recorded
  // either way.
  if (m_Holding) m_HeldCalls.push_back(invocation);
  return m_Holding;
}

void CFakeFileManager::HoldAnswers() {
  std::lock_guard lock(m_Mutex);
  m_Holding = true;
}

void CFakeFileManager::ReleaseAnswers() {
  {
    std::lock_guard lock(m_Mutex);
    m_Holding = false;
  }
  // The invocations are answered on the serving thread that owns the connection.
  g_main_context_invoke(m_pContext, AnswerHeld, this);
}

size_t CFakeFileManager::HeldCalls() const {
  std::lock_guard lock(m_Mutex);
  return m_HeldCalls.size();
}

void CFakeFileManager::AnswerHeldCalls() {
  std::vector<GDBusMethodInvocation*> held;
  {
    std::lock_guard lock(m_Mutex);
    // The list is taken under the lock and answered outside it.
    held.swap(m_HeldCalls);
  }
  for (GDBusMethodInvocation* invocation : held) g_dbus_method_invocation_return_value(invocation, nullptr);
}

void CFakeFileManager::Serve(const std::string& busAddress) {
  GMainContext* context = g_main_context_new();
  // Becoming the thread-default context makes the connection dispatch its method calls only inside
  // this thread's loop.
  g_main_context_push_thread_default(context);
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(busAddress.c_str(), flags, nullptr, nullptr, nullptr);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
  static const GDBusInterfaceVTable vtable = {HandleFileManagerCall, nullptr, nullptr, {}};
  bool serving = false;
  if (connection && node) {
    const guint object = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                           node->interfaces[0], &vtable, this, nullptr, nullptr);
    // 4: DBUS_NAME_FLAG_DO_NOT_QUEUE; the answer 1 means primary owner.
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) {
      guint32 answer = 0;
      g_variant_get(reply, "(u)", &answer);
      // Serving only as primary owner: with that flag, a name already owned elsewhere is refused
      // rather than queued.
      serving = object != 0 && answer == 1;
      g_variant_unref(reply);
    }
  }
  // The loop is made even when not serving, so the constructor still returns and the destructor
  // can quit it.
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  {
    std::lock_guard lock(m_Mutex);
    m_pContext = context;
    m_pLoop = loop;
    m_Serving = serving;
    m_Started = true;
  }
  m_Ready.notify_all();
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  if (node) g_dbus_node_info_unref(node);
  if (connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace lv::test
