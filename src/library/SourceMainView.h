#pragma once
// The material-library panel of the main window. The main window uses it as
// the host of the edit views, which it lays over the panel's whole area.

#include <QWidget>

class SourceMainView : public QWidget {
    Q_OBJECT
public:
    explicit SourceMainView(QWidget* parent = nullptr) : QWidget(parent) {}
};
