#pragma once

#include "app/mainwindow.h"
#include "monitor/filequery.h"

// One whole check through the window: the queries go to their thread, and only their
// answer is taken in here, so that no other pending event (a repaint) runs with it.
inline void checkAndWait(TForm1& form, const QString& path)
{
    static FileQuery* query = nullptr;
    static const TForm1* queryOf = nullptr;
    if (queryOf != &form) {
        query = form.findChild<FileQuery*>();
        queryOf = &form;
    }
    form.CheckFile(path);
    query->waitForAnswer(std::chrono::seconds(10));
}
