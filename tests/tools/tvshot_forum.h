// tvshot's forum panel scene (tvshot_forum.cpp): the panel over a forum store, with the current forum,
// conversation and message the INI file's "Forum" section names (Store, Forum, Conversation, Message); without a
// store a small copy made here. Nobody is signed in and the store is never written. It prints the lists on
// standard output.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>

class TMemIniFile;

QPixmap ForumPanelShot(TMemIniFile& Ini, QSize Size, const QFont* Font);
