#pragma once

#include "engine.h"
#include "formstate.h"

namespace brevora::testing {

/// Settings kept in memory for as long as a test or a benchmark runs: never
/// the user's store. Counts the writes.
class ScratchSettings final : public SettingsPort {
public:
    explicit ScratchSettings(const State& state)
        : m_state(state)
    {
    }
    void StoreSettings() override
    {
        ++stores;
        stored = signedText(m_state.TimePerImage * 100);
    }
    QString storedTimePerImage() const override { return stored; }

    QString stored;
    int stores = 0;

private:
    const State& m_state;
};

}  // namespace brevora::testing
