/*
 * perform builds a fresh easy handle, sets the options while the state stays PREPARED, performs,
 * frees the handle and returns to IDLE, so the outcome lives only in its return value; the
 * callbacks stream the body to the writer and turn a KbThread stop request into an abort.
 */
#include "engine/app/URLConnection.h"

#include <mutex>
#include <string>

#include "engine/app/CurlFunctions.h"
#include "engine/app/iDataWriter.h"
#include "engine/core/KbThread.h"

namespace Kb2 {

namespace {

// Asks libcurl to abort while the thread that runs the transfer has been
// asked to stop.
int progressCallback(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return KbThread::stopRequested() ? 1 : 0;
}

} // namespace

URLConnection::URLConnection() : m_state(STATE_IDLE), m_handle(nullptr), m_writer(nullptr), m_timeout(0)
{
}

URLConnection::URLConnection(const URL& url)
    : m_state(STATE_IDLE), m_handle(nullptr), m_url(url), m_writer(nullptr), m_timeout(0)
{
}

URLConnection::~URLConnection()
{
    if (m_handle) {
        Curl::curl_easy_cleanup(static_cast<CURL*>(m_handle));
        m_handle = nullptr;
    }
}

void URLConnection::initialize()
{
    static std::once_flag once;
    // call_once runs the start-up exactly once even when threads race on the first call; when the
    // library does not load, curl_global_init is skipped.
    std::call_once(once, [] {
        if (Curl::library().load())
            Curl::curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

bool URLConnection::perform()
{
    if (m_state != STATE_IDLE)
        return false;
    initialize();
    // Without libcurl every transfer fails.
    if (!Curl::library().load())
        return false;
    CURL* handle = Curl::curl_easy_init();
    if (!handle)
        return false;
    m_handle = handle;

    const std::string address = m_url.toString();
    // A failing option moves the state to FAILED, and each later step checks for PREPARED, so the
    // first failure skips the remaining options and the transfer.
    m_state = Curl::curl_easy_setopt(handle, CURLOPT_URL, address.c_str()) == CURLE_OK ? STATE_PREPARED : STATE_FAILED;

    // The body goes to the writer, or nowhere: never to libcurl's default
    // of standard output.
    if (m_state == STATE_PREPARED &&
        (Curl::curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &URLConnection::writeCallback) != CURLE_OK ||
         Curl::curl_easy_setopt(handle, CURLOPT_WRITEDATA, this) != CURLE_OK))
        m_state = STATE_FAILED;

    if (m_state == STATE_PREPARED) {
        // The protocol lists also cover redirects; NOSIGNAL keeps libcurl from using signals for
        // timeouts, FAILONERROR turns an HTTP status of 400 or above into an error, a timeout of 0
        // means no limit, and NOPROGRESS 0 enables progressCallback, whose non-zero return aborts
        // the transfer.
        bool ok = Curl::curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  Curl::curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  Curl::curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  Curl::curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
                  Curl::curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(m_timeout)) == CURLE_OK &&
                  Curl::curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
                  Curl::curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progressCallback) == CURLE_OK;
        if (!ok)
            m_state = STATE_FAILED;
    }

    if (m_state == STATE_PREPARED)
        m_state = Curl::curl_easy_perform(handle) == CURLE_OK ? STATE_SUCCEEDED : STATE_FAILED;
    else
        m_state = STATE_FAILED;

    Curl::curl_easy_cleanup(handle);
    m_handle = nullptr;

    bool succeeded = m_state == STATE_SUCCEEDED;
    m_state = STATE_IDLE;
    return succeeded;
}

std::size_t URLConnection::writeCallback(char* data, std::size_t size, std::size_t count, void* connection)
{
    std::size_t total = size * count;
    URLConnection* self = static_cast<URLConnection*>(connection);
    if (self && self->m_writer && total > 0) {
        // The writer takes at most 2^31-1 bytes at a time.
        std::size_t done = 0;
        while (done < total) {
            std::size_t part = total - done;
            // A 5 GiB block on a 64-bit build goes out as two parts of 0x7FFFFFFF bytes and one of
            // 1073741826 bytes.
            if (part > 0x7FFFFFFFu)
                part = 0x7FFFFFFFu;
            self->m_writer->write(data + done, static_cast<int32_t>(part));
            done += part;
        }
    }
    // libcurl aborts a transfer whose write callback returns less than it was given, so returning
    // the full count keeps a writer-less transfer going with the body discarded.
    return total;
}

} // namespace Kb2
