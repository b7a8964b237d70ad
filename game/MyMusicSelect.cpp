#include "MyMusicSelect.h"

#include <string>
#include <tuple>

#include "Faults.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {

void MyMusicSelect::OnCreate() {
  auto& save = GetEngine().Save();
  musicIndex = save.ReadInt(keys::CurrMusic, 0);
  MarkTrack(musicIndex);
  currentFPS = save.ReadInt(keys::FPScount, 30);
  GetEngine().SetTargetFrameRate(currentFPS);
  MarkFrameRate(currentFPS);
}

void MyMusicSelect::SelectMusic(std::int32_t index) {
  // A track that is not in the list would be saved and then fail on every
  // later launch: refuse it whole.
  if (!AT_FIELD(musics, index)) return;
  MarkTrack(index);
  GetEngine().Save().WriteInt(keys::CurrMusic, index);
  // The choice is marked and saved by now, so without a source only the immediate change of music
  // is lost.
  if (hm::AudioSource* source = NEED_FIELD(mainMusicAS)) {
    source->Stop();
    source->clip = musics[static_cast<std::size_t>(index)];
    source->Play();
  }
}

// The rate is applied and saved as given; only the markers are limited to 30 and 60. A rate of 45
// is therefore set and saved while the markers stay as they were.
void MyMusicSelect::SetFPScounter(std::int32_t countInt) {
  GetEngine().SetTargetFrameRate(countInt);
  GetEngine().Save().WriteInt(keys::FPScount, countInt);
  MarkFrameRate(countInt);
}

// Puts each track in the not-chosen state first and then flips the chosen one, so the previous
// choice need not be known. With 3 tracks and index 1, the chosen marker of track 1 and the
// not-chosen markers of tracks 0 and 2 end up shown.
void MyMusicSelect::MarkTrack(std::int32_t index) {
  for (std::size_t i = 0; i < musicSelected.size(); ++i) {
    // The loop is bounded by musicSelected, so the other list, which may be shorter, is looked up
    // with a check.
    if (auto* off = AT_FIELD(musicNotSelected, static_cast<std::int64_t>(i)))
      SetShown(*off, true, *this, "musicNotSelected");
    SetShown(musicSelected[i], false, *this, "musicSelected");
  }
  // OnCreate passes the saved index on untested, so both lookups are checked; an index beyond the
  // lists leaves all tracks marked as not chosen.
  if (auto* on = AT_FIELD(musicSelected, index)) SetShown(*on, true, *this, "musicSelected");
  if (auto* off = AT_FIELD(musicNotSelected, index))
    SetShown(*off, false, *this, "musicNotSelected");
}

void MyMusicSelect::MarkFrameRate(std::int32_t fps) {
  if (fps != 30 && fps != 60) return;  // other rates leave the markers as they are
  const bool sixty = fps == 60;
  // The four markers form two opposite pairs: at 60, the chosen marker of 60 and the not-chosen
  // marker of 30 are shown and the other two hidden.
  SET_SHOWN_FIELD(fpsSelected_30, !sixty);
  SET_SHOWN_FIELD(fpsSelected_60, sixty);
  SET_SHOWN_FIELD(fpsNotSelected_30, sixty);
  SET_SHOWN_FIELD(fpsNotSelected_60, !sixty);
}

// Not said as rules: three lists must match in length and the fps markers are judged in
// pairs; mainMusicAS is checked here too, so that its fault keeps its place between them.
void MyMusicSelect::CheckAuthoring(std::vector<std::string>& faults) const {
  // One track index addresses all three lists, so their lengths have to agree.
  if (musicSelected.size() != musicNotSelected.size() || musicSelected.size() != musics.size())
    faults.push_back("musicSelected, musicNotSelected and musics differ in length (" +
                     std::to_string(musicSelected.size()) + ", " + std::to_string(musicNotSelected.size()) + ", " +
                     std::to_string(musics.size()) + ")");
  if (!mainMusicAS) faults.push_back("mainMusicAS is not set");
  // A saved rate other than 30 or 60 leaves the markers as the scene has them.
  for (const auto& [on, off, rate] : {std::tuple{&fpsSelected_30, &fpsNotSelected_30, "30"},
                                      std::tuple{&fpsSelected_60, &fpsNotSelected_60, "60"}})
    if (*on && *off && (*on)->IsShown() == (*off)->IsShown())
      faults.push_back(std::string("the ") + rate + " fps markers fpsSelected_" + rate + " and fpsNotSelected_" + rate +
                       " are both " + ((*on)->IsShown() ? "shown" : "hidden") + " in the scene; show exactly one");
}

}  // namespace hollowmere
