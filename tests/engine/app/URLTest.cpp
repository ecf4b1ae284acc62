#include <gtest/gtest.h>

#include <string>

#include "engine/app/BufferDataWriter.h"
#include "engine/app/URL.h"
#include "engine/app/URLConnection.h"

namespace {

using Kb2::URL;

TEST(URLTest, ParsesAndBuildsAddresses)
{
    struct Case {
        const char* address;
        const char* scheme;
        const char* host;
        const char* path;
        const char* sent;
    };
    const Case cases[] = {
        {"h/p/f", "", "h", "p/f", "http://h/p/f"},
        {"http://h:8080/x", "http://", "h:8080", "x", "http://h:8080/x"},
        {"https://scores.example/a/b.php", "https://", "scores.example", "a/b.php", "https://scores.example/a/b.php"},
        {"http:///h/p", "http:///", "h", "p", "http:///h/p"},
        {"host", "", "host", "", "http://host/"},
        {"", "", "", "", "http:///"},
    };
    for (const Case& c : cases) {
        URL url;
        url.parse(c.address);
        EXPECT_EQ(c.scheme, url.scheme) << c.address;
        EXPECT_EQ(c.host, url.host) << c.address;
        EXPECT_EQ(c.path, url.path) << c.address;
        EXPECT_EQ(0, url.port) << c.address;
        EXPECT_EQ(c.sent, url.toString()) << c.address;
    }
}

TEST(URLTest, EscapesEveryByteButLettersDigitsUnderscoreAndDot)
{
    EXPECT_EQ("A%20b%2Dc", URL::escape("A b-c"));
    EXPECT_EQ("%C3%A9", URL::escape("\xC3\xA9"));
    EXPECT_EQ("a_b.c09XZ", URL::escape("a_b.c09XZ"));
    // Built with an explicit length of 9 so the trailing NUL byte is part of the input and comes
    // out as %00.
    EXPECT_EQ("%7E%2F%26%23%3D%3F%25%2B%00", URL::escape(std::string("~/&#=?%+\0", 9)));
}

TEST(URLTest, QueryKeepsOrderAndReplacesRepeatedNames)
{
    URL url;
    url.parse("h/p");
    EXPECT_EQ("http://h/p", url.toString());
    url.addParameter("game", "G");
    url.addParameter("mode", 3);
    url.addParameter("name", "Ann & Bob #1");
    // A repeated name drops the earlier entry and appends the new value last, so the query reads
    // mode, name, game=H.
    url.addParameter("game", "H");
    // A nonzero port is written after the host as ":81".
    url.port = 81;
    EXPECT_EQ("http://h:81/p?mode=3&name=Ann%20%26%20Bob%20%231&game=H", url.toString());

    // A copy re-adds the parameters and is independent afterwards.
    URL copy(url);
    copy.addParameter("extra", -1);
    EXPECT_EQ("http://h:81/p?mode=3&name=Ann%20%26%20Bob%20%231&game=H", url.toString());
    // The integer -1 is formatted first and then escaped, so its minus sign becomes %2D.
    EXPECT_EQ("http://h:81/p?mode=3&name=Ann%20%26%20Bob%20%231&game=H&extra=%2D1", copy.toString());
}

TEST(URLTest, WriteCallbackCountsBytesWithOrWithoutWriter)
{
    Kb2::URLConnection connection;
    char bytes[] = "abcdef";
    // The result is size times count (2 × 3 = 6), even with no writer attached.
    EXPECT_EQ(6u, Kb2::URLConnection::writeCallback(bytes, 2, 3, &connection));

    Kb2::BufferDataWriter buffer;
    connection.setWriter(&buffer);
    EXPECT_EQ(6u, Kb2::URLConnection::writeCallback(bytes, 3, 2, &connection));
    // A zero size gives 0 and leaves the buffer at six bytes.
    EXPECT_EQ(0u, Kb2::URLConnection::writeCallback(bytes, 0, 2, &connection));
    ASSERT_EQ(6, buffer.size());
    EXPECT_EQ("abcdef", std::string(buffer.data(), 6));
}

TEST(URLTest, OnlyWebAddressesAreFetched)
{
    // A local file would be read by libcurl's defaults; the connection
    // refuses every scheme but http and https, and is idle afterwards.
    for (const char* address : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        Kb2::URLConnection connection;
        Kb2::BufferDataWriter buffer;
        connection.getUrl().parse(address);
        connection.setWriter(&buffer);
        EXPECT_FALSE(connection.perform()) << address;
        EXPECT_EQ(0, buffer.size()) << address;
        EXPECT_EQ(Kb2::URLConnection::STATE_IDLE, connection.getState());
    }
}

} // namespace
