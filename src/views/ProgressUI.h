#pragma once

#include "views/UI.h"

namespace velmi {

/// Base of the overlays the host shows on its tip layer. It stores a progress ratio and is never
/// disposed: the host reuses one instance for every showing.
class ProgressUI : public UI {
public:
    ProgressUI() { setAutoDispose(false); }

    virtual double ratio() const { return _ratio; }
    virtual void setRatio(double value) { _ratio = value; }
    bool autoDispose() const override { return false; }
    void shutdown() override {}

private:
    double _ratio = 0;
};

} // namespace velmi
