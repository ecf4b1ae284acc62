/*
 * Holds the address parts as plain fields and the query parameters as value children of a nameless
 * property node, which toString walks in order to build the request address.
 */
#include "engine/app/URL.h"

#include "engine/core/PropertyValue.h"
#include "engine/core/StringConversion.h"

namespace Kb2 {

URL::URL() : port(0), parameters(new PropertyNode("", ""))
{
}

// Delegates to the default constructor first, so that parameters exists before operator= clears
// and refills it.
URL::URL(const URL& other) : URL()
{
    *this = other;
}

URL& URL::operator=(const URL& other)
{
    // Without this check, clear() below would empty the source's parameters before they are
    // copied.
    if (&other == this)
        return *this;
    port = other.port;
    host = other.host;
    path = other.path;
    scheme = other.scheme;
    parameters->clear();
    for (const SmartPtr<AbstractProperty>& child : other.parameters->getChildren())
        parameters->setProperty(child.get());
    return *this;
}

URL::~URL() = default;

void URL::parse(const std::string& address)
{
    std::size_t hostStart = 0;
    std::size_t marker = address.find("://");
    if (marker == std::string::npos) {
        scheme.clear();
    } else {
        hostStart = marker + 3;
        while (hostStart < address.size() && address[hostStart] == '/')
            ++hostStart;
        scheme = address.substr(0, hostStart);
    }
    std::size_t slash = address.find('/', hostStart);
    if (slash == std::string::npos) {
        host = address.substr(hostStart);
        path.clear();
    } else {
        host = address.substr(hostStart, slash - hostStart);
        path = address.substr(slash + 1);
    }
}

void URL::addParameter(const std::string& name, const std::string& value)
{
    parameters->setProperty(new PropertyValue(name, value, true));
}

void URL::addParameter(const std::string& name, int32_t value)
{
    parameters->setProperty(new PropertyValue(name, intToString(value), true));
}

std::string URL::toString() const
{
    std::string address = scheme.empty() ? std::string("http://") : scheme;
    address += host;
    if (port > 0)
        address += ":" + intToString(port);
    address += "/";
    address += path;
    const KbVector<SmartPtr<AbstractProperty>>& children = parameters->getChildren();
    if (!children.empty()) {
        std::string query;
        for (const SmartPtr<AbstractProperty>& child : children) {
            // Only value children enter the query; nodes, vectors and comments are skipped.
            if (child->getKind() != AbstractProperty::KIND_VALUE)
                continue;
            if (!query.empty())
                query += "&";
            query += escape(child->getName()) + "=" +
                     escape(static_cast<const PropertyValue*>(child.get())->getText());
        }
        address += "?" + query;
    }
    return address;
}

std::string URL::escape(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Each byte yields at most three characters.
    out.reserve(text.size() * 3);
    // Reading bytes as unsigned char keeps c >> 4 within 0..15 for bytes above 0x7F; a space
    // (0x20) gives "%20".
    for (unsigned char c : text) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                     c == '.';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

} // namespace Kb2
