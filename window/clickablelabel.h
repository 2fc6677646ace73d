#pragma once

#include <QLabel>
#include <QMouseEvent>

#include <utility>

namespace brevora {

/// A label that acts as a button: it reports a click and takes no focus.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = event->button() == Qt::LeftButton;
        QLabel::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a press it took itself: one made while it was disabled and
        // released later is no click.
        const bool pressed = std::exchange(m_pressed, false);
        if (pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit clicked();
        QLabel::mouseReleaseEvent(event);
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && !isEnabled())
            m_pressed = false;
        QLabel::changeEvent(event);
    }

private:
    bool m_pressed = false;
};

}  // namespace brevora
