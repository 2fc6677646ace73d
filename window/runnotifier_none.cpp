#include "runnotifier.h"

namespace brevora {

namespace {

/// Where the desktop has no service to tell, nothing is told.
class SilentNotifier final : public RunNotifier {
public:
    void progress(double) override {}
    void finished(const RunEnd&) override {}
    void stopped() override {}
};

}  // namespace

std::unique_ptr<RunNotifier> makeRunNotifier()
{
    return std::make_unique<SilentNotifier>();
}

}  // namespace brevora
