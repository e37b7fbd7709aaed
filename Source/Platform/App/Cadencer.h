#pragma once

#include <driftfield/Platform/Core/ComponentRef.h>

#include <chrono>
#include <functional>

namespace driftfield {

class TScene;

enum class TCadencerMode : std::uint8_t {
  /// Progress on every pass of the application's loop, as fast as it goes.
  cmASAP,
  /// Progress only when Progress is called.
  cmManual,
};
enum class TCadencerTimeReference : std::uint8_t {
  /// The monotonic high-resolution clock.
  cmPerformanceCounter,
  /// The wall clock.
  cmRTC,
};

using TGLProgressEvent = std::function<void(TComponent *sender, double deltaTime, double newTime)>;

/// Drives time: each Progress reads the clock, sets newTime to the seconds since the cadencer
/// was made and deltaTime to newTime minus the newTime of the previous pass (for the first
/// pass, the seconds since creation), advances the scene's time-driven updates when deltaTime
/// is not 0 and fires OnProgress. An error in a pass is shown by the application and disables
/// the cadencer; a pass never starts inside another.
class TGLCadencer : public TComponent {
public:
  explicit TGLCadencer(TComponent *owner);
  ~TGLCadencer() override;
  std::string ClassName() const override { return "TGLCadencer"; }

  TScene *Scene() const { return scene_; }
  void SetScene(TScene *scene);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  TCadencerMode Mode() const { return mode_; }
  void SetMode(TCadencerMode mode);
  TCadencerTimeReference TimeReference() const { return timeReference_; }
  void SetTimeReference(TCadencerTimeReference reference);
  /// Scales the time that passes (1: real time).
  double TimeMultiplier() const { return timeMultiplier_; }
  void SetTimeMultiplier(double multiplier) { timeMultiplier_ = multiplier; }
  /// Upper bound of deltaTime; 0 for none.
  double MaxDeltaTime() const { return maxDeltaTime_; }
  void SetMaxDeltaTime(double seconds) { maxDeltaTime_ = seconds; }
  /// Milliseconds to sleep after each pass; -1 for no sleep.
  int SleepLength() const { return sleepLength_; }
  void SetSleepLength(int milliseconds) { sleepLength_ = milliseconds; }

  TGLProgressEvent OnProgress;

  /// One pass. Does nothing while disabled or inside another pass.
  void Progress();
  bool IsBusy() const { return progressing_; }
  /// Seconds on the cadencer's clock since it was made.
  double GetCurrentTime() const;
  /// Replaces the clock: a function answering the seconds since the cadencer was made (tools
  /// use it to step time by a fixed amount). An empty function restores the real clock.
  void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

private:
  void UpdateIdleRegistration();

  TComponentRef<TScene> scene_{this};
  bool enabled_ = true;
  TCadencerMode mode_ = TCadencerMode::cmASAP;
  TCadencerTimeReference timeReference_ = TCadencerTimeReference::cmPerformanceCounter;
  double timeMultiplier_ = 1;
  double maxDeltaTime_ = 0;
  int sleepLength_ = -1;

  std::chrono::steady_clock::time_point steadyOrigin_;
  std::chrono::system_clock::time_point wallOrigin_;
  std::function<double()> clock_;
  double lastClock_ = 0;
  double newTime_ = 0;
  double timeShift_ = 0;
  bool progressing_ = false;

protected:
  void Notification(TComponent *component, TOperation operation) override;
};

/// Enters TGLCadencer in the component registry and publishes its properties to the form
/// description.
void PublishCadencer();

} // namespace driftfield
