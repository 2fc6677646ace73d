#pragma once

#include <QFile>

#include "enginedriver.h"
#include "fixtures.h"

namespace brevora::testing {

/// The engine alone over a temporary folder holding "src" and "tgt": the
/// scan looks at src, the run writes into tgt, copies fit a 100 × 100 box at
/// Normal Web.
class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        makePath(tree.path("src"));
        makePath(tree.path("tgt"));
        engine.source = tree.path("src");
        engine.target = tree.path("tgt");
        engine.copy = {100, 100, Preset::NormalWeb, CopyMetadata::All};
    }

    QString src(const QString& relative = {}) const { return tree.path("src/" + relative); }
    QString tgt(const QString& relative = {}) const { return tree.path("tgt/" + relative); }
    static bool exists(const QString& path) { return QFile::exists(path); }

    TempTree tree;
    EngineDriver engine;
};

}  // namespace brevora::testing
