// One HTTP GET through libcurl's easy interface. The body of the reply goes
// to the writer (or is discarded when there is none). A transfer ends with
// the time limit, or soon after the calling KbThread is asked to stop; only
// http and https addresses are fetched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/app/URL.h"

namespace Kb2 {

class iDataWriter;

class URLConnection {
public:
    enum State : int32_t {
        STATE_IDLE = 0,
        STATE_PREPARED = 1,
        STATE_SUCCEEDED = 2,
        STATE_FAILED = 3,
    };

    URLConnection();
    explicit URLConnection(const URL& url);
    virtual ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Opens libcurl (a program that never connects never loads it) and
    // runs its process-wide start-up; runs once. Call it on the main thread
    // before the first transfer on another thread.
    static void initialize();

    // Performs the GET of the address. The connection must be idle and is
    // idle again afterwards. True when the transfer succeeded: the server
    // answered with a status below 400.
    bool perform();

    // The write callback handed to libcurl: passes the bytes to the writer
    // and returns their count, writer or not.
    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* connection);

    int32_t getState() const { return m_state; }
    URL& getUrl() { return m_url; }
    const URL& getUrl() const { return m_url; }
    void setUrl(const URL& url) { m_url = url; }
    iDataWriter* getWriter() const { return m_writer; }
    // Not owned; may be null.
    void setWriter(iDataWriter* writer) { m_writer = writer; }
    // The limit of the whole transfer in milliseconds; 0 for none.
    uint32_t getTimeout() const { return m_timeout; }
    void setTimeout(uint32_t milliseconds) { m_timeout = milliseconds; }

private:
    int32_t m_state;
    void* m_handle;
    URL m_url;
    iDataWriter* m_writer;
    uint32_t m_timeout;
};

} // namespace Kb2
