// A D-Bus bus of the test's own and a stand-in file manager on it. The bus
// is a dbus-daemon whose configuration activates no service, so only what a
// test puts on it answers. The stand-in owns org.freedesktop.FileManager1
// and records the URIs of every ShowItems call; it serves them from a thread
// of its own, so a caller may block on its answer. Held, it answers no call
// until it is released: a file manager that hangs.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;

namespace lv::test {

class CPrivateBus {
 public:
  CPrivateBus();
  // Ends the daemon and reaps it.
  ~CPrivateBus();
  CPrivateBus(const CPrivateBus&) = delete;
  CPrivateBus& operator=(const CPrivateBus&) = delete;

  // The address to connect to; empty when the daemon did not start.
  const std::string& Address() const { return m_Address; }

 private:
  std::string m_Folder;
  std::string m_Address;
  pid_t m_Daemon = -1;
};

class CFakeFileManager {
 public:
  explicit CFakeFileManager(const std::string& busAddress);
  ~CFakeFileManager();
  CFakeFileManager(const CFakeFileManager&) = delete;
  CFakeFileManager& operator=(const CFakeFileManager&) = delete;

  // True once the name is owned and the object serves calls.
  bool Serving() const { return m_Serving; }
  // The URIs of every ShowItems call so far, in order.
  std::vector<std::string> ShownUris() const;

  // From now on calls are recorded but not answered.
  void HoldAnswers();
  // Answers every held call; later calls are answered at once again.
  void ReleaseAnswers();
  // Calls recorded and not answered yet.
  size_t HeldCalls() const;

  // Called on the stand-in's thread: records the call; true when its answer
  // is held (the stand-in then keeps the invocation).
  bool RecordShowItems(std::vector<std::string> uris, GDBusMethodInvocation* invocation);
  // On the stand-in's thread: answers the held calls.
  void AnswerHeldCalls();

 private:
  void Serve(const std::string& busAddress);

  mutable std::mutex m_Mutex;
  std::condition_variable m_Ready;
  bool m_Started = false;
  bool m_Serving = false;
  std::vector<std::string> m_ShownUris;
  bool m_Holding = false;
  std::vector<GDBusMethodInvocation*> m_HeldCalls;
  GMainContext* m_pContext = nullptr;
  GMainLoop* m_pLoop = nullptr;
  std::thread m_Thread;
};

}  // namespace lv::test
