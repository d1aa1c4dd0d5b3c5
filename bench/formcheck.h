#pragma once

#include "app/mainwindow.h"
#include "monitor/filequery.h"

#include <QCoreApplication>
#include <QEvent>

#include <thread>

// One whole check through the window: the queries go to their thread, and only their
// answer is delivered here, so that no other pending event (a repaint) runs with it.
inline void checkAndWait(TForm1& form, const QString& path)
{
    static FileQuery* query = nullptr;
    static const TForm1* queryOf = nullptr;
    if (queryOf != &form) {
        query = form.findChild<FileQuery*>();
        queryOf = &form;
    }
    form.CheckFile(path);
    while (form.checkPending()) {
        QCoreApplication::sendPostedEvents(query, QEvent::MetaCall);
        if (form.checkPending())
            std::this_thread::yield();
    }
}
