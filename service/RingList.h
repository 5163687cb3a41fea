#pragma once
// The recommended-ring list as the program reads it: UTF-8, one ring per CR LF line, six fields split
// at semicolons — id; song; singer; seconds; list section; new flag.
#include "service/RingDatabase.h"

#include <QByteArray>

// Which part of the list a row comes from; handed on to the ring's page address.
enum class ListSection { MostDownloaded = 1, Newest = 2 };

struct ListedRing {
    RingRecord ring;
    ListSection section;
    bool isNew;
};

// A field quoted only when it must be: it holds a semicolon or starts with a double quote.
// Line breaks and other control characters would end the line early; they become spaces.
QByteArray ListField(const QString& text);
QByteArray RingListText(const QList<ListedRing>& rings);

// Most downloaded first, then the newest not listed yet; a ring is new when younger than newSeconds.
QList<ListedRing> PickRecommended(const QList<RingRecord>& mostDownloaded, const QList<RingRecord>& newest,
                                  int count, qint64 now, qint64 newSeconds);
