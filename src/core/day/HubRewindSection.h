#pragma once

#include "core/day/DayWire.h"
#include "core/day/HubModel.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace razu::HubViewModel {

// The hub's Rewind section ("rewind" / "REWIND"): whether the screen memory captures, how
// many frames exist today and wait for upload, what the assistant does with them and the
// last local error. It merges what this machine's capture engine reports (local) with the
// service's view inside today's diary status. Nothing when Rewind is switched on in
// neither; a lone "rewind-forbidden" row when the organization blocks it.
//
// unreachable: the hub's refresh breaker is open, so even a few waiting frames are shown.
// now and calendar place the pause end and the assistant's pass times on the clock.
std::optional<HubSection> rewindSection(const std::optional<RewindRowInput>& local,
                                        const std::optional<DiaryStatus>& diary, bool unreachable,
                                        const CaptureHints& hints, const QDateTime& now,
                                        const QTimeZone& calendar);

} // namespace razu::HubViewModel
