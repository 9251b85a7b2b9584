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
  switch (ring) {
    case RingFrame::damaged:
      return "the ring frame is damaged";
    case RingFrame::endsInside:
      return "the file ends inside the ring frame";
    case RingFrame::endsBefore:
      return "the file ends before the ring frame";
    case RingFrame::whole:
      break;
  }
  return "";
}

RingFrame LoopBack::ringFrame(const SizeFacts& size) const {
  if (!ring) return RingFrame::whole;
  if (cut == HostStream::Cut::beforeFrame) return RingFrame::endsBefore;
  if (cut == HostStream::Cut::insideFrame) return RingFrame::endsInside;
  if (!stepped) return RingFrame::damaged;
  if (size.shorter()) return ringStart < size.file ? RingFrame::endsInside : RingFrame::endsBefore;
  return RingFrame::whole;
}

LoopBack stepBackToFrame1(Animation& animation) {
  LoopBack back;
  back.stepped = animation.step();
  back.cut = animation.lastDecodeCut();
  const std::uint64_t start = animation.lastDecodeStart();
  back.ring = start != 0 && start != animation.frame1Start();
  if (back.ring) back.ringStart = start;
  return back;
}
