/*
 * Turns a clock into scene time. In cmASAP mode an idle handler keyed by this object calls
 * Progress on each idle pass of the application; in cmManual the owner calls it. Progress scales
 * and bounds the time since its last call, advances the scene, then fires OnProgress. The last
 * clock reading, the accumulated shift and the last scene time carry over between calls, so steps
 * build on one another.
 */
#include <driftfield/Platform/App/Cadencer.h>

#include <driftfield/Platform/App/Application.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Core/Threads.h>
#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Scene/Scene.h>

namespace driftfield {

TGLCadencer::TGLCadencer(TComponent *owner)
    : TComponent(owner), steadyOrigin_(std::chrono::steady_clock::now()),
      wallOrigin_(std::chrono::system_clock::now()) {
  UpdateIdleRegistration();
}

TGLCadencer::~TGLCadencer() {
  BeginDestruction();
  // The handler captures this, so it must leave the application's list before the object is gone.
  Application().RemoveIdleHandler(this);
}

void TGLCadencer::SetScene(TScene *scene) { scene_ = scene; }

void TGLCadencer::Notification(TComponent *component, TOperation operation) {
  scene_.Notification(component, operation);
  TComponent::Notification(component, operation);
}

void TGLCadencer::SetMode(TCadencerMode mode) {
  RequireEnumMember(ClassName() + " " + Name(), "Mode", mode, {"cmASAP", "cmManual"});
  mode_ = mode;
  UpdateIdleRegistration();
}

void TGLCadencer::SetTimeReference(TCadencerTimeReference reference) {
  RequireEnumMember(ClassName() + " " + Name(), "TimeReference", reference, {"cmPerformanceCounter", "cmRTC"});
  // The clock changes, the time since creation does not.
  const double now = GetCurrentTime();
  // The time was read from the old clock before this switch. Both origins are then set that far
  // back: after 12 seconds each lies 12 seconds in the past, so the new clock carries on from 12.
  timeReference_ = reference;
  const auto since = std::chrono::duration<double>(now);
  steadyOrigin_ = std::chrono::steady_clock::now() -
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(since);
  wallOrigin_ = std::chrono::system_clock::now() -
                std::chrono::duration_cast<std::chrono::system_clock::duration>(since);
}

void TGLCadencer::UpdateIdleRegistration() {
  // Setting cmASAP twice still leaves one handler, since the key is the same.
  if (mode_ == TCadencerMode::cmASAP)
    Application().AddIdleHandler(this, [this] {
      Progress();
      // Read after the step, so a step that failed reports no work and lets the loop sleep.
      return enabled_;
    });
  else
    Application().RemoveIdleHandler(this);
}

double TGLCadencer::GetCurrentTime() const {
  if (clock_)
    return clock_();
  if (timeReference_ == TCadencerTimeReference::cmRTC)
    return std::chrono::duration<double>(std::chrono::system_clock::now() - wallOrigin_).count();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - steadyOrigin_).count();
}

void TGLCadencer::Progress() {
  // The second flag keeps a scene or OnProgress handler that calls Progress from starting a step
  // inside a step.
  if (!enabled_ || progressing_)
    return;
  progressing_ = true;
  try {
    const double clock = GetCurrentTime();
    const double elapsed = clock - lastClock_;
    lastClock_ = clock;
    double scaled = elapsed * timeMultiplier_;
    // A bound of zero or less means none. With multiplier 1, bound 0.1 and no shift yet, a clock
    // going from 10 to 10.5 gives a shift of -0.4, a new time of 10.1 and a step of 0.1.
    if (maxDeltaTime_ > 0 && scaled > maxDeltaTime_)
      scaled = maxDeltaTime_;
    // newTime is the clock itself, shifted only by what scaling and bounding took away, so
    // that in real time it is exactly the seconds since creation.
    timeShift_ += scaled - elapsed;
    const double previousNewTime = newTime_;
    newTime_ = clock + timeShift_;
    const double deltaTime = newTime_ - previousNewTime;
    // When the clock has not moved the scene is left alone, but OnProgress still fires.
    if (deltaTime != 0 && scene_)
      scene_->Progress(deltaTime, newTime_);
    if (OnProgress)
      OnProgress(this, deltaTime, newTime_);
  } catch (const std::exception &e) {
    progressing_ = false;
    // Switched off so that a lasting error is not reported again on every pass.
    enabled_ = false;
    Application().ShowException(e);
    return;
  }
  progressing_ = false;
  // Sleeps on the calling thread, so in cmASAP it holds up the message loop too; a negative length
  // skips it.
  if (sleepLength_ >= 0)
    TThread::Sleep(sleepLength_);
}

void PublishCadencer() {
  const std::string c = "TGLCadencer";
  RegisterComponentClass<TGLCadencer>(c);
  PublishReference(c, "Scene", &TGLCadencer::SetScene);
  PublishSetter(c, "Enabled", &TGLCadencer::SetEnabled);
  // Goes through the setter so that a loaded mode also updates the idle registration.
  PublishEnum(c, "Mode", &TGLCadencer::SetMode,
              {{"cmASAP", TCadencerMode::cmASAP}, {"cmManual", TCadencerMode::cmManual}});
  PublishEnum(c, "TimeReference", &TGLCadencer::SetTimeReference,
              {{"cmPerformanceCounter", TCadencerTimeReference::cmPerformanceCounter},
               {"cmRTC", TCadencerTimeReference::cmRTC}});
  PublishSetter(c, "TimeMultiplier", &TGLCadencer::SetTimeMultiplier);
  PublishSetter(c, "MaxDeltaTime", &TGLCadencer::SetMaxDeltaTime);
  PublishSetter(c, "SleepLength", &TGLCadencer::SetSleepLength);
  PublishEvent(c, "OnProgress", &TGLCadencer::OnProgress);
}

} // namespace driftfield
