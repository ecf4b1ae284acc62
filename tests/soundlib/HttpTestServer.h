// A small HTTP (and ICY) server on 127.0.0.1 for the internet-stream tests:
// each request is answered by the handler on a thread of its own; the
// server keeps every request's path and header lines.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SoundTest {

// A request as Serve parsed it: path is the second space-separated field of the request line, and
// headers holds each later line up to the blank one, without its "\r\n".
struct HttpRequest {
    std::string path;
    std::vector<std::string> headers;

    std::string Header(const std::string& name) const
    {
        for (const std::string& h : headers)
            if (h.size() > name.size() && strncasecmp(h.c_str(), name.c_str(), name.size()) == 0
                && h[name.size()] == ':') {
                size_t at = name.size() + 1;
                while (at < h.size() && h[at] == ' ')
                    at++;
                return h.substr(at);
            }
        return "";
    }
    bool Has(const std::string& name) const
    {
        for (const std::string& h : headers)
            if (strncasecmp(h.c_str(), name.c_str(), name.size()) == 0 && h.size() > name.size() && h[name.size()] == ':')
                return true;
        return false;
    }
};

// The listening socket is bound before the accept thread starts. Each accepted connection gets a
// worker thread, which parses the head, records the request under m_lock and then runs the
// handler.
class HttpTestServer {
public:
    // The handler writes the whole answer through Send and returns; the
    // connection is closed after it.
    using Handler = std::function<void(const HttpRequest&, HttpTestServer&, int socket)>;

    explicit HttpTestServer(Handler handler) : m_handler(std::move(handler))
    {
        // Port 0 lets the system pick a free port, and getsockname reads back which one it picked,
        // so tests reach the server through Port or Url.
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(m_listen, (sockaddr*)&address, sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_listen, (sockaddr*)&address, &length);
        m_port = ntohs(address.sin_port);
        listen(m_listen, 16);
        // Started last, once m_listen and m_port are set, because AcceptLoop reads m_listen.
        m_accept = std::thread([this] { AcceptLoop(); });
    }

    // Setting m_stop and shutting the listening socket down makes the blocked accept return and
    // AcceptLoop end. Only after that join does m_workers stop growing, so the workers can be
    // joined. Handlers waiting in Pause see m_stop and return early.
    ~HttpTestServer()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_accept.join();
        for (std::thread& t : m_workers)
            t.join();
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const
    {
        return "http://" + host + ":" + std::to_string(m_port) + path;
    }
    bool Stopping() const { return m_stop; }

    // Connections taken, whether or not a request came over them.
    int Accepted() const { return m_accepted; }

    // Returns a copy taken under the lock, so a test can read it while workers keep appending.
    std::vector<HttpRequest> Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

    // send may write fewer bytes than asked, so this loops until all are out. MSG_NOSIGNAL turns a
    // write to a closed peer into a failed return instead of SIGPIPE. Returns false at the first
    // error or zero return.
    static bool Send(int socket, const void* data, size_t bytes)
    {
        const char* p = (const char*)data;
        while (bytes > 0) {
            const ssize_t sent = ::send(socket, p, bytes, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            p += sent;
            bytes -= (size_t)sent;
        }
        return true;
    }
    static bool Send(int socket, const std::string& text) { return Send(socket, text.data(), text.size()); }

    // Sleeps up to `ms`, less when the server stops.
    void Pause(int ms)
    {
        // Sleeps in 10 ms steps, so the time rounds up: Pause(25) sleeps 30 ms unless the server
        // stops.
        for (int waited = 0; waited < ms && !m_stop; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    void AcceptLoop()
    {
        // Leaves the loop when accept fails, which the destructor causes by shutting the socket
        // down.
        while (!m_stop) {
            const int client = accept(m_listen, nullptr, nullptr);
            if (client < 0)
                break;
            m_accepted++;
            // m_workers only grows here, on the accept thread, and the destructor walks it only
            // after joining this thread.
            std::lock_guard<std::mutex> guard(m_lock);
            m_workers.emplace_back([this, client] { Serve(client); });
        }
    }

    void Serve(int client)
    {
        std::string head;
        char c = 0;
        // Reads one byte at a time so that nothing past the blank line ending the head is taken,
        // leaving any body for the handler. Stops at 65536 bytes or when the peer closes.
        while (head.size() < 65536 && recv(client, &c, 1, 0) == 1) {
            head += c;
            if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)
                break;
        }
        HttpRequest request;
        size_t at = 0;
        bool first = true;
        while (at < head.size()) {
            const size_t end = head.find("\r\n", at);
            // end == at is the empty line that ends the head.
            if (end == std::string::npos || end == at)
                break;
            const std::string line = head.substr(at, end - at);
            if (first) {
                const size_t space = line.find(' ');
                const size_t space2 = line.find(' ', space + 1);
                if (space != std::string::npos)
                    request.path = line.substr(space + 1, space2 - space - 1);
                first = false;
            } else {
                request.headers.push_back(line);
            }
            at = end + 2;
        }
        {
            // Recorded before the handler runs, so a test sees the request even while a handler
            // holds the connection open.
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
        }
        m_handler(request, *this, client);
        // The socket is closed here, after the handler returns.
        close(client);
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    // Atomic because the destructor writes it while the accept thread, the workers and Pause read
    // it.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_accept;
    std::mutex m_lock;
    std::vector<std::thread> m_workers;
    std::vector<HttpRequest> m_requests;
};

// A port on 127.0.0.1 where nothing listens: a connect there is refused.
inline int UnusedPort()
{
    // Binding to port 0 makes the system pick a free port, which is read back before the socket is
    // closed.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr*)&address, sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(s, (sockaddr*)&address, &length);
    close(s);
    return ntohs(address.sin_port);
}

// A listener on 127.0.0.1 whose queue is full and never taken: the system
// drops further connection attempts unanswered, so a connect there times
// out.
class FullListener {
public:
    FullListener()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(m_listener, (sockaddr*)&address, sizeof(address)) != 0
            || getsockname(m_listener, (sockaddr*)&address, &length) != 0 || listen(m_listener, 0) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Nonblocking, so connect returns at once. The descriptors are kept so that these queued
        // connections stay open until the destructor.
        for (int i = 0; i < 2; i++) {
            m_queued.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            connect(m_queued.back(), (sockaddr*)&address, sizeof(address));
        }
    }
    ~FullListener()
    {
        for (const int s : m_queued)
            close(s);
        close(m_listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    // 0 when no listener could be made.
    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    // Client ends of the queued connections, closed before the listener.
    std::vector<int> m_queued;
};

}  // namespace SoundTest
