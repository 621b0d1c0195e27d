#pragma once
// The timeline keeps its clip views by row ("%ld" row index → the row's clip
// views in order); the project operations take the items the views show.
// items() turns the one into the other for any clip-view type that answers
// materialModel() with a KFTrackMaterialModelPtr (raw, QPointer or shared
// pointers to views alike). Null views and views without an item are left out.
#include "KFProjectManager.h"
#include "KFTrackMaterialModel.h"

#include <QList>
#include <QMap>
#include <QString>

namespace KFTrackMaterialViews {

template <class ViewPtr>
KFProjectManager::MaterialDic items(const QMap<QString, QList<ViewPtr>>& viewsByRow)
{
    KFProjectManager::MaterialDic out;
    for (auto it = viewsByRow.cbegin(); it != viewsByRow.cend(); ++it) {
        KFProjectManager::MaterialList list;
        const QList<ViewPtr>& views = it.value();
        list.reserve(views.size());
        for (qsizetype i = 0; i < views.size(); ++i) {
            // The views and items of a long project lie apart in memory: those
            // a few places ahead are asked for while this one is read.
            if constexpr (requires(const ViewPtr& v) {
                              v->prefetchView();
                              v->prefetchItem();
                          }) {
                if (i + 8 < views.size() && views.at(i + 8))
                    views.at(i + 8)->prefetchView();
                if (i + 4 < views.size() && views.at(i + 4))
                    views.at(i + 4)->prefetchItem();
            }
            const auto& view = views.at(i);
            if (!view)
                continue;
            if (KFTrackMaterialModelPtr item = view->materialModel())
                list.append(std::move(item));
        }
        out.insert(it.key(), list);
    }
    return out;
}

} // namespace KFTrackMaterialViews
