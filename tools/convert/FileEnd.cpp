/*
 * Compares a file's size with its header's and classifies the ring frame. stepBackToFrame1 records
 * what the step did, LoopBack::ringFrame judges that record against the SizeFacts, and
 * ringFrameText words the result.
 */
#include "FileEnd.h"

std::string SizeFacts::shortText() const {
  return "the file is " + groupedDigits(file) + " bytes; its header says " +
         groupedDigits(header.value_or(0));
}

std::string SizeFacts::trailingText() const {
  const std::uint64_t extra = trailing();
  return groupedDigits(extra) + (extra == 1 ? " byte follows" : " bytes follow") + " the " +
         groupedDigits(header.value_or(0)) + " its header gives";
}

SizeFacts sizeFactsOf(const Animation& animation) {
  return {animation.fileSize(), animation.headerWords().fileSize};
}

std::string ringFrameText(RingFrame ring) {
  PlaybackStatus status;
  status.frame = kRingFrame;
  switch (ring) {
    case RingFrame::damaged:
      status.reason = PlaybackReason::frameDamaged;
      break;
    case RingFrame::endsInside:
      status.reason = PlaybackReason::endsInsideFrame;
      break;
    case RingFrame::endsBefore:
      status.reason = PlaybackReason::endsBeforeFrame;
      break;
    case RingFrame::whole:
      return "";
  }
  return playbackText(status);
}

// The step's own stop reason decides first; the sizes count only when it names none of these
// three.
RingFrame LoopBack::ringFrame(const SizeFacts& size) const {
  if (!ring) return RingFrame::whole;
  switch (stop.reason) {
    case PlaybackReason::endsBeforeFrame:
      return RingFrame::endsBefore;
    case PlaybackReason::endsInsideFrame:
      return RingFrame::endsInside;
    case PlaybackReason::frameDamaged:
      return RingFrame::damaged;
    default:
      break;
  }
  // In a short file of 1,000 bytes, a ring frame at 990 ends inside, one at 1,000 ends before.
  if (size.shorter()) return ringStart < size.file ? RingFrame::endsInside : RingFrame::endsBefore;
  return RingFrame::whole;
}

LoopBack stepBackToFrame1(Animation& animation) {
  LoopBack back;
  if (!animation.step()) back.stop = animation.stopped();
  const std::uint64_t start = animation.lastDecodeStart();
  // A start of 0 or at frame 1 means no ring frame was walked.
  back.ring = start != 0 && start != animation.frame1Start();
  if (back.ring) back.ringStart = start;
  return back;
}
