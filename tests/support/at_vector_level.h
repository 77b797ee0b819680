#pragma once

// Tests of the pixel loops held to one vector level (vectorlevel.h).

#include "image/vectorlevel.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

// How GoogleTest shows a level it runs a test at.
inline void PrintTo(VectorLevel level, std::ostream* out) { *out << vectorLevelName(level); }

namespace test {

// A test run with every pixel loop held to one vector level, and skipped where the processor lacks
// that level instead of quietly running a lower one; the limit before is restored afterwards.
class AtVectorLevel : public testing::TestWithParam<VectorLevel> {
protected:
    void SetUp() override
    {
        m_previous = setVectorLimit(GetParam());
        if (processorVectorLevel() < GetParam())
            GTEST_SKIP() << "this processor lacks level " << vectorLevelName(GetParam());
    }
    void TearDown() override { setVectorLimit(m_previous); }

private:
    VectorLevel m_previous = VectorLevel::Vbmi;
};

// Every level, for instantiating a test at each of them.
inline auto everyVectorLevel()
{
    return testing::Values(VectorLevel::Baseline, VectorLevel::V2, VectorLevel::V3, VectorLevel::V4,
        VectorLevel::Vbmi);
}

// The level as the last part of a test's name: Baseline, V2, V3, V4, Vbmi.
inline std::string vectorLevelTestName(const testing::TestParamInfo<VectorLevel>& info)
{
    std::string name = vectorLevelName(info.param);
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

} // namespace test
