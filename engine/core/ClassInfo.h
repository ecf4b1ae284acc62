// A class record: the class's name (without namespace) and its direct base
// records in declaration order. The records form the engine's name-based type
// tree, which need not mirror the C++ inheritance exactly.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace Kb2 {

class ClassInfo {
public:
    ClassInfo(const char* className, std::initializer_list<const ClassInfo*> baseRecords);
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    // True when this record is the target or one of its bases is, searched
    // depth-first over the bases in order.
    bool isKindOf(const ClassInfo* target) const;

    std::string name;
    // Null-terminated array of the direct base records.
    const ClassInfo* const* bases;

private:
    std::vector<const ClassInfo*> m_baseStorage;
};

bool isKindOf(const ClassInfo* record, const ClassInfo* target);

} // namespace Kb2

// Adds the static record accessor and the getClassInfo override to a class
// whose record is one of the engine's records (ClassRecords.h).
#define KB2_CLASS_RECORD(Name) \
public: \
    static const ::Kb2::ClassInfo& classInfo() { return ::Kb2::ClassRecords::Name(); } \
    const ::Kb2::ClassInfo* getClassInfo() const override { return &classInfo(); }

// The same for a class that makes its own record (the game's classes):
// declare here, define with KB2_DEFINE_CLASS_RECORD in the class's .cpp.
#define KB2_DECLARE_CLASS_RECORD() \
public: \
    static const ::Kb2::ClassInfo& classInfo(); \
    const ::Kb2::ClassInfo* getClassInfo() const override { return &classInfo(); }

// KB2_DEFINE_CLASS_RECORD(SceneGame, "SceneGame", &SceneVellumore5::classInfo())
#define KB2_DEFINE_CLASS_RECORD(Class, NameText, ...) \
    const ::Kb2::ClassInfo& Class::classInfo() \
    { \
        static const ::Kb2::ClassInfo record(NameText, {__VA_ARGS__}); \
        return record; \
    }
