// A marker class of the platform layer with no behaviour.
#pragma once

namespace Kb2 {
namespace Platform {

class FindMemoryLeaks {
public:
    virtual ~FindMemoryLeaks() = default;
};

} // namespace Platform
} // namespace Kb2
