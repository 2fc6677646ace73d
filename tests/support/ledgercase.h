#pragma once

#include <QString>

#include <string>
#include <vector>

#include "image/outcome.h"
#include "run/runledger.h"

namespace brevora::testing {

/// What a source entry of the shared run is made of.
enum class EntryContent {
    Photograph,          ///< a plain photograph
    CopiedBefore,        ///< a photograph the first run copied
    Text,                ///< a text file whose name is not a JPEG's
    StrayBytes,          ///< a photograph with stray bytes before a marker: a remark
    ForeignFileAtCopy,   ///< a photograph whose copy's name holds a file Brevora did not make
    FolderRemovedInRun,  ///< a folder of photographs removed in the middle of the run
};

/// One entry of the run every front end is driven through, and what the
/// ledger makes of it.
struct LedgerEntryCase {
    std::string name;
    QString path;  ///< under the source folder
    EntryContent content;
    Outcome outcome;
    int images = 1;  ///< a folder's photographs
};

/// The entries, one of each kind: written, up to date, not an image, a
/// folder gone with its images, damaged with a remark, kept.
const std::vector<LedgerEntryCase>& ledgerEntries();

/// The fit box both front ends copy into.
inline constexpr int kLedgerBox = 64;

/// Writes under `root`/src what the first run copies.
bool writeLedgerFirstRun(const QString& root);
/// Writes the rest under `root`/src, and the file Brevora did not make
/// under `root`/tgt.
bool writeLedgerSecondRun(const QString& root);

/// The folder removed in the middle of the second run, under the source.
QString ledgerGoneFolder();

/// The counts the second run's ledger gives.
RunCounts expectedLedgerCounts();

}  // namespace brevora::testing
