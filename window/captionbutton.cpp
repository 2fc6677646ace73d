#include "captionbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include "textfit.h"

namespace brevora {

void CaptionButton::paintEvent(QPaintEvent*)
{
    // As the style draws a push button, but with the caption in the room it
    // was fitted to.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    QStyleOptionButton caption = option;
    caption.rect = captionArea(this);
    painter.drawControl(QStyle::CE_PushButtonLabel, caption);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace brevora
