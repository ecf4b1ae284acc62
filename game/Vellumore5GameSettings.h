// The game's settings: the engine's record and whether the player's best
// blitz times are shared online (off by default).
#pragma once

#include "engine/app/GameSettings.h"
#include "engine/core/ClassInfo.h"

class Vellumore5GameSettings : public Kb2::GameSettings {
    KB2_DECLARE_CLASS_RECORD()

public:
    Vellumore5GameSettings();
    ~Vellumore5GameSettings() override;

    // The engine's values, then the Boolean "shareonline".
    void save(Kb2::AbstractProperty* node) override;
    // The engine's values, then "shareonline" when present.
    void load(Kb2::AbstractProperty* node) override;
    // The engine's values, then the share value of another game record.
    void assign(const Kb2::GameSettings& other) override;

    virtual bool getShareOnline() const;
    virtual void setShareOnline(bool share);

private:
    bool m_shareOnline;
};
