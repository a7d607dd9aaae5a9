/*
 * Carries HTTP connections on libmicrohttpd's network threads and moves slow work off them. A
 * request's head is copied into an Exchange, then answered at once by the screen or suspended
 * until a page maker hands back an answer and resumes it. Streamed bodies pass through a Spool
 * that a maker thread fills and the network thread reads. A watchdog thread cuts connections whose
 * request head is late. Stopping relies on the count of suspended connections reaching zero before
 * libmicrohttpd is stopped.
 */
#include "serve/HttpDaemon.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "serve/ByteRange.h"
#include "serve/ServerLog.h"
#include "serve/Spool.h"

namespace serve {

namespace {

using Clock = std::chrono::steady_clock;

// A connection as the header deadline watches it.
struct Connection {
  MHD_Connection* Mhd = nullptr;
  int Fd = -1;
  // The client address as it was at the start, kept so that SamePeer can tell whether Fd still
  // belongs to this connection.
  sockaddr_storage Peer{};
  socklen_t PeerLength = 0;
  bool AwaitingHead = true;  // its next request's head is not whole yet
  bool Cut = false;
  Clock::time_point Deadline;
};

// One request and its answer.
struct Exchange {
  std::string RawTarget;
  bool Started = false;     // its head has been read
  bool Dispatched = false;  // answered from the screen or handed to a page maker
  HttpRequest Request;
  HttpAnswer Answer;
  // Stored with release after Answer is written and taken with acquire in OnRequest, so the
  // network thread sees the whole answer.
  std::atomic<bool> Ready{false};  // Answer is made (by a worker)
  // What the access log says of it once it is answered.
  std::time_t Received = 0;  // when its head was whole
  // Stays 0 until Queue sets it; OnCompleted logs nothing for a request still at 0.
  int Status = 0;
  std::string User;
  std::shared_ptr<std::atomic<std::int64_t>> Sent;  // bytes of the body; -1 for none
};

// A streamed body as the connection reads it.
struct StreamRead {
  HttpDaemon::Impl* Daemon;
  MHD_Connection* Mhd;
  std::shared_ptr<Spool> Body;
  std::shared_ptr<std::atomic<std::int64_t>> Sent;
};

// A peer length of 0, from a failed lookup at the start, matches no connected socket, so such a
// connection is not shut down.
bool SamePeer(int fd, const Connection& connection) {
  sockaddr_storage now{};
  socklen_t length = sizeof now;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&now), &length) != 0) return false;
  return length == connection.PeerLength && std::memcmp(&now, &connection.Peer, length) == 0;
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "-";
  if (address == nullptr) return text;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return text;
}

// Why `address` cannot be listened on, as a bind of it says.
std::string WhyNotListening(const sockaddr_storage& address, const std::string& host, int port) {
  const std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                            std::to_string(port);
  // libmicrohttpd gives back only a null daemon, so the bind is repeated on a spare socket to
  // obtain an errno. If this bind succeeds, or no socket can be had, why stays 0 and the message
  // ends without a reason.
  const int probe = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int why = 0;
  if (probe >= 0) {
    const int on = 1;
    // Lets the bind pass over old connections in TIME_WAIT, which would otherwise read as a port
    // in use.
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const socklen_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (bind(probe, reinterpret_cast<const sockaddr*>(&address), length) != 0) why = errno;
    close(probe);
  }
  if (why == EADDRINUSE) return "cannot listen on " + where + ": the port is in use (another server on it?)";
  if (why == EADDRNOTAVAIL) return "cannot listen on " + where + ": the address is not one of this machine's";
  if (why == EACCES) return "cannot listen on " + where + ": a port below 1024 needs the right to bind it";
  return "cannot listen on " + where + (why != 0 ? ": " + std::string(std::strerror(why)) : "");
}

}  // namespace

struct HttpDaemon::Impl {
  HttpLimits Limits;
  Screen ScreenRequest;
  Page MakePage;
  MHD_Daemon* Mhd = nullptr;
  bool LogAccess = false;

  // Connections suspended (waiting for a worker or for a maker's next
  // piece): every one must be resumed before the daemon is stopped.
  std::mutex Mutex;
  std::condition_variable Resumed;
  int Suspended = 0;
  bool Stopping = false;
  // Read by the makers between pieces without taking the mutex; Stopping is its twin under Mutex,
  // for Suspend.
  std::atomic<bool> Stopped{false};

  // The header deadline.
  std::mutex WatchMutex;
  std::list<Connection*> Watched;
  std::condition_variable WatchWake;
  bool WatchEnding = false;
  std::thread Watchdog;

  // Last, so that jobs it still runs find the rest alive.
  WorkPool Makers;

  Impl(const HttpLimits& limits, Screen screen, Page page, ThreadScope scope)
      : Limits(limits),
        ScreenRequest(std::move(screen)),
        MakePage(std::move(page)),
        // Long jobs: on a machine with few cores the pages go first.
        Makers(limits.Makers, 10, scope) {}

  // Refuses once stopping has begun. Testing Stopping and raising the count under one lock means
  // Stop cannot see zero while a connection is about to be suspended.
  bool Suspend(MHD_Connection* mhd) {
    std::lock_guard<std::mutex> hold(Mutex);
    if (Stopping) return false;
    ++Suspended;
    MHD_suspend_connection(mhd);
    return true;
  }

  void Resume(MHD_Connection* mhd) {
    // Resumed before it is uncounted: once the count is 0, Stop goes on to MHD_stop_daemon, which
    // must not meet a suspended connection.
    MHD_resume_connection(mhd);
    std::lock_guard<std::mutex> hold(Mutex);
    --Suspended;
    Resumed.notify_all();
  }

  static Connection* ConnectionOf(MHD_Connection* mhd) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? static_cast<Connection*>(info->socket_context) : nullptr;
  }

  // Starts or ends the wait for a head. The deadline is set afresh either way, but Watch reads it
  // only while awaiting, so the time spent making and sending an answer does not count against the
  // client.
  void AwaitHead(MHD_Connection* mhd, bool awaiting) {
    Connection* connection = ConnectionOf(mhd);
    if (connection == nullptr) return;
    std::lock_guard<std::mutex> hold(WatchMutex);
    connection->AwaitingHead = awaiting;
    connection->Deadline = Clock::now() + std::chrono::seconds(Limits.HeaderSeconds);
  }

  // Cuts the connections whose request head is late. The socket is shut
  // down, not closed: the network thread sees it end and closes it. The
  // lock keeps the connection from being closed (and its descriptor reused)
  // meanwhile; the peer check is a second guard against a reused one.
  void Watch() {
    std::unique_lock<std::mutex> hold(WatchMutex);
    while (!WatchEnding) {
      // Releases the lock while it waits, and keeps a cut from coming much more than 200 ms after
      // the deadline. An early or spurious wake only costs one more look at the list.
      WatchWake.wait_for(hold, std::chrono::milliseconds(200));
      const Clock::time_point now = Clock::now();
      for (Connection* connection : Watched) {
        if (!connection->AwaitingHead || connection->Cut || now < connection->Deadline) continue;
        if (SamePeer(connection->Fd, *connection)) shutdown(connection->Fd, SHUT_RDWR);
        connection->Cut = true;
      }
    }
  }

  MHD_Result Queue(MHD_Connection* mhd, Exchange& exchange, HttpAnswer answer) {
    if (answer.Stream && exchange.Request.Method == "HEAD") answer.Stream = nullptr;
    AnswerRange(exchange.Request, answer);
    exchange.Status = answer.Status;
    exchange.User = std::move(answer.User);
    const bool head = exchange.Request.Method == "HEAD";
    // -1 marks a body that is not counted. A full body is counted here in advance; a streamed one
    // starts at -1 and ReadStream counts it as it goes out.
    exchange.Sent = std::make_shared<std::atomic<std::int64_t>>(
        head || answer.Stream ? -1
                              : static_cast<std::int64_t>(answer.SharedBody ? answer.SharedBody->size() : answer.Body.size()));
    std::shared_ptr<Spool> spool;
    if (answer.Stream) {
      spool = Spool::Make();
      if (!spool) {
        answer.Stream = nullptr;
        answer.Status = 500;
        answer.Body = "No room for the download: no temporary file.\n";
      }
    }
    MHD_Response* response;
    if (spool) {
      response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64 * 1024, &ReadStream,
                                                   new StreamRead{this, mhd, spool, exchange.Sent}, &EndStream);
      // Set before the maker is submitted, so its first piece already finds the hook that resumes
      // the reader.
      spool->OnMore([this, mhd] { Resume(mhd); });
    } else if (answer.SharedBody) {
      // The response holds the page until libmicrohttpd lets it go.
      auto* held = new std::shared_ptr<const std::string>(std::move(answer.SharedBody));
      response = MHD_create_response_from_buffer_with_free_callback_cls(
          (*held)->size(), const_cast<char*>((*held)->data()),
          [](void* page) { delete static_cast<std::shared_ptr<const std::string>*>(page); }, held);
      // The free callback belongs to the response; with none created it will not run.
      if (response == nullptr) delete held;
    } else {
      response = MHD_create_response_from_buffer(answer.Body.size(), answer.Body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (response == nullptr) return MHD_NO;
    for (const auto& [name, value] : answer.Headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(mhd, static_cast<unsigned>(answer.Status), response);
    // Gives up this function's reference only; a queued response lives on until it is sent. If
    // queueing failed, this is what frees it and runs its free callback.
    MHD_destroy_response(response);
    if (spool) {
      // The job shares the spool and owns the maker, so both outlast this call. Finish is reached
      // even when the maker throws, since a reader waiting for more has to learn that the body has
      // ended; an exception counts as a body that is not whole.
      Makers.Submit([this, spool, maker = std::move(answer.Stream)] {
        bool whole = false;
        try {
          whole = maker([&](std::string_view piece) { return !Stopped && spool->Write(piece); });
        } catch (...) {
          whole = false;
        }
        spool->Finish(whole);
      });
    }
    return queued;
  }

  // Copies what it needs out of libmicrohttpd's memory, so the request can be read by other
  // threads while the connection is suspended.
  static HttpRequest RequestOf(MHD_Connection* mhd, const char* url, const char* method, const char* version,
                               const std::string& raw) {
    HttpRequest request;
    request.Method = method;
    request.Version = version != nullptr ? version : "";
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
      request.Peer = AddressText(info->client_addr);
    }
    if (const char* range = MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, "Range")) request.Range = range;
    request.HasIfRange = MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, "If-Range") != nullptr;
    request.Target = raw;
    request.Path = url;
    MHD_get_connection_values_n(
        mhd, MHD_GET_ARGUMENT_KIND,
        [](void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value, size_t valueSize) {
          static_cast<HttpRequest*>(cls)->Query.emplace_back(std::string(key, keySize),
                                                             value != nullptr ? std::string(value, valueSize) : "");
          return MHD_YES;
        },
        &request);
    MHD_get_connection_values_n(
        mhd, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char*, size_t keySize, const char*, size_t valueSize) {
          auto& r = *static_cast<HttpRequest*>(cls);
          ++r.HeaderCount;
          // The 2 stands for the colon and the space: a 4-byte name with a 9-byte value counts as
          // 15.
          r.LongestHeader = std::max(r.LongestHeader, keySize + 2 + valueSize);
          return MHD_YES;
        },
        &request);
    if (const char* value = MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, "Authorization")) {
      request.Authorization = value;
    }
    const char* length = MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, "Content-Length");
    // Judged by the headers alone, before the body is read. Any Content-Length text but exactly 0
    // counts as a body, as does any Transfer-Encoding.
    request.HasBody = (length != nullptr && std::strcmp(length, "0") != 0) ||
                      MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, "Transfer-Encoding") != nullptr;
    return request;
  }

  // --- libmicrohttpd's callbacks ---------------------------------------------

  static void* OnUri(void*, const char* uri, MHD_Connection*) {
    // libmicrohttpd calls this before OnRequest and passes the result there as the request's
    // context; OnCompleted deletes it.
    auto* exchange = new Exchange;
    exchange->RawTarget = uri;
    return exchange;
  }

  // Answers the request from the screen, or hands it to a page maker and
  // waits (suspended) for its answer.
  MHD_Result Dispatch(MHD_Connection* mhd, Exchange& exchange) {
    // Set first, so that the call made after resuming looks for a ready answer instead of
    // dispatching again.
    exchange.Dispatched = true;
    if (std::optional<HttpAnswer> answer = ScreenRequest(exchange.Request)) {
      return Queue(mhd, exchange, std::move(*answer));
    }
    // Must precede MakePage, whose respond may come from another thread at once and resumes the
    // connection.
    if (!Suspend(mhd)) {
      return Queue(mhd, exchange, HttpAnswer{503, {{"Content-Type", "text/plain; charset=utf-8"}},
                                             "The server is stopping.\n", {}, {}, {}});
    }
    // The exchange stays alive for the callback because a suspended connection is not completed.
    // The answer is stored before Ready, and Ready before the resume: a connection woken earlier
    // would find nothing to queue.
    MakePage(exchange.Request, [this, mhd, done = &exchange](HttpAnswer answer) {
      done->Answer = std::move(answer);
      done->Ready.store(true, std::memory_order_release);
      Resume(mhd);
    });
    return MHD_YES;
  }

  // libmicrohttpd calls this several times per request: once with the head, then for body data if
  // there is any, then with an upload size of 0, and again after a resume. The Started, Dispatched
  // and Ready flags tell these calls apart.
  static MHD_Result OnRequest(void* cls, MHD_Connection* mhd, const char* url, const char* method,
                              const char* version, const char*, size_t* uploadSize, void** context) {
    Impl& d = *static_cast<Impl*>(cls);
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange == nullptr) *context = exchange = new Exchange;
    if (!exchange->Started) {
      exchange->Started = true;
      exchange->Received = std::time(nullptr);
      d.AwaitHead(mhd, false);
      exchange->Request = RequestOf(mhd, url, method, version, exchange->RawTarget);
      // An answer queued in this first call, before the request is known to
      // be whole, makes libmicrohttpd close the connection after it. That
      // is right for a request with a body (refused before its body is
      // read); every other is answered in the next call, so that its
      // connection is kept alive and the next request costs no new one.
      if (exchange->Request.HasBody) return d.Dispatch(mhd, *exchange);
      return MHD_YES;
    }
    if (*uploadSize != 0) {  // a body is refused before it is read; what comes is dropped
      *uploadSize = 0;
      return MHD_YES;
    }
    if (!exchange->Dispatched) return d.Dispatch(mhd, *exchange);
    if (exchange->Ready.exchange(false, std::memory_order_acquire)) {
      return d.Queue(mhd, *exchange, std::move(exchange->Answer));
    }
    return MHD_YES;
  }

  static void OnCompleted(void* cls, MHD_Connection* mhd, void** context, MHD_RequestTerminationCode) {
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange != nullptr && exchange->Status != 0 && static_cast<Impl*>(cls)->LogAccess) {
      const HttpRequest& request = exchange->Request;
      LogLine(CommonLogLine({request.Peer, exchange->User, exchange->Received,
                             request.Method + " " + request.Target + " " + request.Version, exchange->Status,
                             exchange->Sent ? exchange->Sent->load(std::memory_order_relaxed) : -1}));
    }
    delete exchange;
    *context = nullptr;
    // The wait for the next request's head on a kept-alive connection starts here, with a full
    // HeaderSeconds.
    static_cast<Impl*>(cls)->AwaitHead(mhd, true);
  }

  static void OnConnection(void* cls, MHD_Connection* mhd, void** context, MHD_ConnectionNotificationCode code) {
    Impl& d = *static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* connection = new Connection;
      connection->Mhd = mhd;
      if (const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        connection->Fd = info->connect_fd;
      }
      connection->PeerLength = sizeof connection->Peer;
      if (getpeername(connection->Fd, reinterpret_cast<sockaddr*>(&connection->Peer), &connection->PeerLength) != 0) {
        connection->PeerLength = 0;
      }
      // The first deadline runs from the connection's start, so a client that sends nothing is cut
      // too.
      connection->Deadline = Clock::now() + std::chrono::seconds(d.Limits.HeaderSeconds);
      *context = connection;
      std::lock_guard<std::mutex> hold(d.WatchMutex);
      d.Watched.push_back(connection);
      return;
    }
    auto* connection = static_cast<Connection*>(*context);
    if (connection == nullptr) return;
    {
      // Taken off the list under the lock before it is deleted, so Watch cannot be looking at it.
      std::lock_guard<std::mutex> hold(d.WatchMutex);
      d.Watched.remove(connection);
    }
    delete connection;
    *context = nullptr;
  }

  static ssize_t ReadStream(void* cls, uint64_t at, char* buffer, size_t most) {
    auto& stream = *static_cast<StreamRead*>(cls);
    // Read is given the means to suspend the connection while the maker has no more to hand over;
    // the OnMore hook set in Queue resumes it.
    const ssize_t n = stream.Body->Read(at, buffer, most, [&] { return stream.Daemon->Suspend(stream.Mhd); });
    if (n == Spool::kEnd) return MHD_CONTENT_READER_END_OF_STREAM;
    // An error end leaves out the final chunk, so the client can tell a cut download from a whole
    // one.
    if (n == Spool::kCut) return MHD_CONTENT_READER_END_WITH_ERROR;
    if (n > 0) {
      // From -1 the first 100 bytes make 100, and 50 more make 150.
      std::int64_t sent = stream.Sent->load(std::memory_order_relaxed);
      stream.Sent->store((sent < 0 ? 0 : sent) + n, std::memory_order_relaxed);
    }
    return n;
  }

  static void EndStream(void* cls) {
    auto* stream = static_cast<StreamRead*>(cls);
    // Runs when the response is freed, also when the client went away midway; Abandon tells the
    // spool that this reader is done.
    stream->Body->Abandon();
    delete stream;
  }
};

HttpDaemon::HttpDaemon(const HttpLimits& limits, Screen screen, Page page, ThreadScope scope)
    : impl_(std::make_unique<Impl>(limits, std::move(screen), std::move(page), std::move(scope))) {}

HttpDaemon::~HttpDaemon() { Stop(); }

void HttpDaemon::LogAccess(bool on) { impl_->LogAccess = on; }

int HttpDaemon::Listen(const std::string& host, int port, std::string& error) {
  Impl& d = *impl_;
  sockaddr_storage address{};
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
  // A colon can stand only in an IPv6 address, so it chooses the family; host names are refused by
  // inet_pton.
  if (host.find(':') != std::string::npos) {
    auto& six = reinterpret_cast<sockaddr_in6&>(address);
    six.sin6_family = AF_INET6;
    six.sin6_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET6, host.c_str(), &six.sin6_addr) != 1) {
      error = host + " is not an IPv6 address";
      return 0;
    }
    flags |= MHD_USE_IPv6;
  } else {
    auto& four = reinterpret_cast<sockaddr_in&>(address);
    four.sin_family = AF_INET;
    four.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &four.sin_addr) != 1) {
      error = host + " is not an IPv4 address";
      return 0;
    }
  }
  // At least one thread, and no negative limit turned into a huge unsigned number.
  const unsigned networkThreads = static_cast<unsigned>(std::max(1, d.Limits.NetworkThreads));
  d.Mhd = MHD_start_daemon(
      flags, static_cast<std::uint16_t>(port), nullptr, nullptr, &Impl::OnRequest, &d,  //
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),                         //
      MHD_OPTION_THREAD_POOL_SIZE, networkThreads,                                         //
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(d.Limits.Connections),            //
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(d.Limits.PerAddress),      //
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(d.Limits.IdleSeconds),          //
      // Room for a head of 64 lines of up to 8 KiB each to be refused with
      // its own status rather than cut off.
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(128 * 1024),  //
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnUri, &d,                         //
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, &d,                   //
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, &d,                 //
      MHD_OPTION_END);
  if (d.Mhd == nullptr) {
    error = WhyNotListening(address, host, port);
    return 0;
  }
  d.Watchdog = std::thread([&d] { d.Watch(); });
  const MHD_DaemonInfo* info = MHD_get_daemon_info(d.Mhd, MHD_DAEMON_INFO_BIND_PORT);
  // Asked back from the daemon because port 0 lets the system choose.
  return info != nullptr ? info->port : port;
}

void HttpDaemon::Stop() {
  Impl& d = *impl_;
  // Nothing was started, or an earlier Stop has finished, so the destructor may call it again.
  if (d.Mhd == nullptr) return;
  {
    // The lock is let go before MHD_stop_daemon, which joins the network threads; one of them may
    // be waiting for it in Suspend.
    std::unique_lock<std::mutex> hold(d.Mutex);
    d.Stopping = true;
    d.Stopped = true;  // the makers stop at their next piece and resume their connection
    d.Resumed.wait(hold, [&] { return d.Suspended == 0; });
  }
  MHD_stop_daemon(d.Mhd);
  d.Mhd = nullptr;
  {
    std::lock_guard<std::mutex> hold(d.WatchMutex);
    d.WatchEnding = true;
  }
  d.WatchWake.notify_all();
  d.Watchdog.join();
}

}  // namespace serve
