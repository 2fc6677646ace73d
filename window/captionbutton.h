#pragma once

#include <QPushButton>

namespace brevora {

/// A push button that draws its caption in the place captionArea() gives
/// it, the same on every style: some styles (Windows' themed one) keep so
/// wide a margin inside the frame that a caption of the designed size
/// would have to shrink.
class CaptionButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace brevora
