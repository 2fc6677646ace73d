#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace brevora {

/// How much of the original's metadata a copy keeps. Neither choice keeps
/// what describes the original's file rather than the picture: embedded
/// previews and thumbnails, maker notes, motion-photo videos, extended XMP.
enum class MetadataKeeps {
    All,             ///< everything else
    AllButLocation,  ///< and no place either: GPS, place names, drone positions
};

/// A little-endian Exif block ("Exif\0\0" and a TIFF header) holding the
/// Orientation tag alone.
QByteArray exifWithOrientation(int orientation);

/// The Orientation tag of an Exif block ("Exif\0\0" and a TIFF header), 1
/// when there is none or it is out of range.
int exifOrientation(const QByteArray& exif);

/// Whether every directory of an Exif block, and every value its entries
/// point at, lies inside the block.
bool exifIsSound(const QByteArray& exif);

/// The Exif block a copy of `width` × `height` carries, built anew from the
/// entries of the original's that it keeps, in the original's byte order:
/// upright (orientation 1), with the copy's own pixel size, without the
/// thumbnail directory, the maker note and every other entry that holds or
/// points at pictures or at metadata of another kind, and without the GPS
/// directory when asked. No byte of what was left out remains. Empty when
/// the original's directories do not lie whole inside it.
QByteArray exifForCopy(const QByteArray& exif, int width, int height, MetadataKeeps keeps = MetadataKeeps::All);

/// Whether a sound Exif block has a GPS directory.
bool exifHasLocation(const QByteArray& exif);

/// What tells one photograph from another beyond its file name, from its
/// Exif: when it was taken (DateTimeOriginal with SubSecTimeOriginal), the
/// camera's serial number and the picture's unique ID. Each is empty where
/// the block has none.
struct PhotoMarks {
    QByteArray taken;
    QByteArray serial;
    QByteArray uniqueId;
    friend bool operator==(const PhotoMarks&, const PhotoMarks&) = default;
};

/// The marks of a sound Exif block; none when it is not one.
PhotoMarks photoMarks(const QByteArray& exif);

/// The XMP packet (without the segment's namespace header) a copy carries:
/// upright, without the properties that describe the original's file, and
/// without places when asked. Properties are matched by namespace, whatever
/// prefix the packet binds to it (a prefix bound to none stands for the
/// namespace it names by custom). Empty when the packet is not well-formed
/// XML: what it says cannot then be told apart, so none of it is kept. Takes
/// time in proportion to the packet's size.
QByteArray xmpForCopy(QByteArrayView packet, MetadataKeeps keeps = MetadataKeeps::All);

/// The Photoshop image resources (what follows "Photoshop 3.0\0") a copy
/// carries: without thumbnails and copies of other metadata, and without
/// the IPTC place fields when asked. What cannot be read as resources is
/// kept only when it cannot hide what the copy leaves behind.
QByteArray photoshopForCopy(QByteArrayView resources, MetadataKeeps keeps = MetadataKeeps::All);

/// One metadata segment: its marker (0xE1 for APP1...) and its data.
struct MetadataSegment {
    int marker = 0;
    QByteArray data;
    friend bool operator==(const MetadataSegment&, const MetadataSegment&) = default;
};

/// Of the original's segments other than its Exif and colour profile, the
/// ones a copy carries, edited: XMP, Photoshop resources with IPTC (joined
/// into as few segments as they fit) and comments. Everything else, and
/// anything that holds a JPEG, is left behind.
std::vector<MetadataSegment> segmentsForCopy(const std::vector<MetadataSegment>& original,
                                             MetadataKeeps keeps = MetadataKeeps::All);

}  // namespace brevora
