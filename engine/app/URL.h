// An address of the online services: scheme, host, port, path and an ordered
// list of query parameters, from which the request address is built with
// every byte outside [0-9A-Za-z_.] percent-escaped.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/PropertyNode.h"
#include "engine/core/SmartPtr.h"

namespace Kb2 {

class URL {
public:
    URL();
    // Copies the fields and re-adds every parameter of the other, in order
    // (the value objects are shared).
    URL(const URL& other);
    URL& operator=(const URL& other);
    virtual ~URL();

    // Takes scheme, host and path from the text; the port and the
    // parameters stay as they are. The scheme runs up to and including
    // "://" and any "/" right after it; the host up to the next "/" (a
    // ":port" stays part of it); the path is the rest after that "/".
    void parse(const std::string& address);
    // Stores the parameter, replacing one of the same name and moving it to
    // the end.
    void addParameter(const std::string& name, const std::string& value);
    void addParameter(const std::string& name, int32_t value);
    // Scheme (or "http://"), host, ":port" when the port is above 0, "/",
    // path, and "?" with the query when there are parameters.
    std::string toString() const;

    // Every byte that is not an ASCII letter, digit, "_" or "." becomes "%"
    // and two upper-case hexadecimal digits.
    static std::string escape(const std::string& text);

    int32_t port;
    std::string host;
    std::string path;
    std::string scheme;
    SmartPtr<PropertyNode> parameters;
};

} // namespace Kb2
