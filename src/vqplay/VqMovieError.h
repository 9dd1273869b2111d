#pragma once

#include <QString>

// A failure of the movie decoder: its domain, a code 1-9 and the localized text of the code.
struct VqMovieError
{
    QString domain;
    int code = 0;
    QString localizedDescription;
};
