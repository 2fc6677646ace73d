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
    /// Only what is known to carry no place: listed Exif tags, XMP
    /// properties and IPTC datasets (how, when, by whom the picture was
    /// taken, its titles and rights); everything else, the unknown
    /// included, and every comment, is left behind.
    AllButLocation,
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
/// points at pictures or at metadata of another kind (a value holding a
/// JPEG or a TIFF structure included); without places, with only the tags
/// known to carry none, each holding no more than its kind of value. No
/// byte of what was left out remains. Empty when the original's directories
/// do not lie whole inside it.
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
/// upright, without the properties that describe the original's file;
/// without places, with only the properties known to carry none, and
/// without comments, character data and processing instructions (the
/// packet's wrapper is written anew). Properties are matched by namespace, whatever
/// prefix the packet binds to it (a prefix bound to none stands for the
/// namespace it names by custom). Empty when the packet is not well-formed
/// XML: what it says cannot then be told apart, so none of it is kept. Takes
/// time in proportion to the packet's size.
QByteArray xmpForCopy(QByteArrayView packet, MetadataKeeps keeps = MetadataKeeps::All);

/// The Photoshop image resources (what follows "Photoshop 3.0\0") a copy
/// carries: without thumbnails and copies of other metadata; without
/// places, with only the resources and IPTC datasets known to carry none,
/// and with no resource names. What cannot be read as resources is kept
/// only when it cannot hide what the copy leaves behind.
QByteArray photoshopForCopy(QByteArrayView resources, MetadataKeeps keeps = MetadataKeeps::All);

/// One metadata segment: its marker (0xE1 for APP1...) and its data.
struct MetadataSegment {
    int marker = 0;
    QByteArray data;
    friend bool operator==(const MetadataSegment&, const MetadataSegment&) = default;
};

/// Of the original's segments other than its Exif and colour profile, the
/// ones a copy carries, edited: XMP, Photoshop resources with IPTC (joined
/// into as few segments as they fit) and comments (not without places).
/// Everything else, and anything that holds a JPEG, is left behind.
std::vector<MetadataSegment> segmentsForCopy(const std::vector<MetadataSegment>& original,
                                             MetadataKeeps keeps = MetadataKeeps::All);

}  // namespace brevora
