#pragma once

#include "windowmodel.h"

class QWidget;

namespace brevora {

/// Modal message boxes and the one-line prompt, titled "Brevora", no icon.
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent);
    void message(const QString& text) override;
    bool question(const QString& text) override;
    QString prompt(const QString& text) override;

private:
    QWidget* m_parent;
};

}  // namespace brevora
