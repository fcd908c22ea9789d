/*
 * Finds the channels whose data runs past the end of a file and words the finding for a message.
 * CountDataChain does the counting; CutShortText only formats, so its size must come from the same
 * file.
 */
#include "raw/cut_short.h"

#include "raw/layout.h"

namespace corvane::raw {

std::vector<CutChannel> ChannelsCutShort(const RandomAccessFile& file) {
  std::vector<CutChannel> cut;
  MainHeader h;
  if (!ReadRecord(file, 0, &h) || !IsValidFormat(h.version)) return cut;
  const std::uint64_t table = ChannelTableOffset(h.version);
  for (std::uint32_t c = 0; c < h.numberchannels; ++c) {
    ChannelHeader ch;
    // Stops but keeps the channels found so far; later headers lie further on in the file.
    if (!ReadRecord(file, table + std::uint64_t{hchanfmt::kSize} * c, &ch)) break;
    // An offset of 0 means the channel has no chain.
    if (ch.first_block == 0) continue;
    const ChainCount count = CountDataChain(file, ch.first_block);
    if (count.past_end) cut.push_back({c, count});
  }
  return cut;
}

std::string CutShortText(std::uint64_t file_size, std::span<const CutChannel> cut) {
  std::string text = "at byte " + std::to_string(file_size) + ": ";
  for (std::size_t i = 0; i < cut.size(); ++i) {
    const ChainCount& n = cut[i].count;
    if (i > 0) text += "; ";
    text += "channel " + std::to_string(cut[i].channel) + " holds ";
    // Tested first, so 0 held of 1000 stated reads "0 of the 1000"; "none" is left for a channel
    // whose counted blocks state no samples either.
    if (n.held < n.stated)
      text += std::to_string(n.held) + " of the " + std::to_string(n.stated) +
              " samples its data blocks state";
    else if (n.held == 0)
      text += "none, its data lies past the end";
    else
      text += std::to_string(n.held) + " samples, and its data goes on past the end";
  }
  return text;
}

}  // namespace corvane::raw
