/*
 * Holds a local test server whose request handler does nothing, so tests get only an open port to
 * connect to.
 */
#include "tests/soundlib/LocalListener.h"

#include "tests/soundlib/HttpTestServer.h"

namespace SoundTest {

LocalListener::LocalListener()
    : m_server(new HttpTestServer([](const HttpRequest&, HttpTestServer&, int) {}))
{
}

LocalListener::~LocalListener() = default;

int LocalListener::Port() const
{
    return m_server->Port();
}

} // namespace SoundTest
