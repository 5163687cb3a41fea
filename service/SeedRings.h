#pragma once
// The rings a new service starts with, so that its lists and pages are not empty on first use:
// well-known public-domain tunes, synthesised here as short WAVE files.
#include <QByteArray>
#include <QList>
#include <QString>

struct SeedRing {
    QString song;
    QString singer;
    int downloads; // a starting count, so the most-downloaded order means something
    QByteArray wave;
    int seconds;
};

QList<SeedRing> MakeSeedRings();
