#pragma once
// One export run: what the export dialog hands over (the timeline's rows, the
// output path and name, whether the settings carry video and sound, the
// dialog's refresh) and the run's own state (its engine composition, the last
// progress, the timer's ticks, whether "取消" is offered).
//
// The encoder settings are not copied: they are read from the shared settings
// (KFExportParameterData::shareParameterData().exportModel) when used.
#include "KFProjectManager.h"
#include "rdve.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class KFExportSuccessController
{
public:
    KFExportSuccessController() = default;

    // Handed over by the export dialog, in this order.
    KFProjectManager::MaterialDic materialViewDic; // row key → the row's items
    bool hasVideo = false;
    bool hasAudio = false;
    QPointer<QWidget> vc;                          // the dialog; held, not read
    QString fileName;                              // name "." extension
    QString filePath;                              // folder "/" name "." extension
    QString directoryPath;                         // the folder as typed
    std::function<void()> refreshBlock;

    // The run's state.
    VE_COMPOSITION hVirualEncoder = nullptr;
    bool isCancelStatus = true;
    double progrossVal = 0.0;                      // percent
    int32_t timmerActionCount = 0;
};
