// SPDX-License-Identifier: Apache-2.0
// The predefined XMP property table: one line "{namespace}name=type" per property.
// Block A holds the properties XMP 2005 added, valid only when the packet declares
// PDF/A-2 or PDF/A-3 (ISO 19005-2, 6.6.2.3.1); block B the XMP 2004 properties valid in
// every case (ISO 19005-1, 6.7.8). Under PDF/A-2/3 block A is searched first, so the
// few properties in both take block A's type there.
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "model/xmp_properties.hpp"

namespace veltra {
namespace {

constexpr std::string_view block_a =
    "{http://www.aiim.org/pdfa/ns/id/}corr=text\n"
    "{http://ns.adobe.com/xap/1.0/}Label=text\n"
    "{http://ns.adobe.com/xap/1.0/}Rating=real\n"
    "{http://ns.adobe.com/xap/1.0/t/pg/}Fonts=bag font\n"
    "{http://ns.adobe.com/xap/1.0/t/pg/}Colorants=seq colorant\n"
    "{http://ns.adobe.com/xap/1.0/t/pg/}PlateNames=seq text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}projectRef=projectlink\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoFrameRate=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoFrameSize=dimensions\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoPixelAspectRatio=rational\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoAlphaUnityIsTransparent=boolean\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoAlphaPremultipleColor=colorant\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoCompressor=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}audioSampleRate=integer\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}audioCompressor=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}speakerPlacement=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}fileDataRate=rational\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}tapeName=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}altTapeName=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}startTimecode=timecode\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}altTimecode=timecode\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}duration=time\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}scene=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}shotName=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}shotDate=date\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}shotLocation=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}logComment=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}markers=seq marker\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}contributedMedia=bag media\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}absPeakAudioFilePath=uri\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}relativePeakAudioFilePath=uri\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoModDate=date\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}audioModDate=date\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}metadataModDate=date\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}artist=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}album=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}trackNumber=integer\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}genre=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}copyright=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}releaseDate=date\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}composer=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}engineer=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}tempo=real\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}instrument=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}introTime=time\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}outCue=time\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}relativeTimestamp=time\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}loop=boolean\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}numberOfBeats=real\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}timeScaleParams=timescalestretch\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}resampleParams=resamplestretch\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}beatSpliceParams=beatsplicestretch\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoPixelDepth=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoColorSpace=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoAlphaMode=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}videoFieldOrder=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}pullDown=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}audioSampleType=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}audioChannelType=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}key=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}stretchMode=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}timeSignature=text\n"
    "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}scaleType=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}AutoBrightness=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}AutoContrast=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}AutoExposure=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}AutoShadows=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}BlueHue=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}BlueSaturation=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Brightness=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CameraProfile=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ChromaticAberrationB=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ChromaticAberrationR=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ColorNoiseReduction=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Contrast=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropTop=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropLeft=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropBottom=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropRight=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropAngle=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropWidth=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropHeight=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}CropUnits=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Exposure=real\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}GreenHue=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}GreenSaturation=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}HasCrop=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}HasSettings=boolean\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}LuminanceSmoothing=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}RawFileName=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}RedHue=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}RedSaturation=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Saturation=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Shadows=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ShadowTint=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Sharpness=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Temperature=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Tint=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ToneCurveName=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}Version=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}VignetteAmount=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}VignetteMidpoint=integer\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}WhiteBalance=text\n"
    "{http://ns.adobe.com/camera-raw-settings/1.0/}ToneCurve=seq text\n"
    "{http://ns.adobe.com/exif/1.0/aux/}Lens=text\n"
    "{http://ns.adobe.com/exif/1.0/aux/}SerialNumber=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}SupplementalCategories=bag text\n"
    "{http://ns.adobe.com/exif/1.0/}ExifVersion=text\n"
    "{http://ns.adobe.com/exif/1.0/}FlashpixVersion=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSMeasureMode=text";

constexpr std::string_view block_b =
    "{http://ns.adobe.com/exif/1.0/}ApertureValue=rational\n"
    "{http://ns.adobe.com/exif/1.0/}BrightnessValue=rational\n"
    "{http://ns.adobe.com/exif/1.0/}CFAPattern=cfapattern\n"
    "{http://ns.adobe.com/exif/1.0/}ColorSpace=integer\n"
    "{http://ns.adobe.com/exif/1.0/}ComponentsConfiguration=seq integer\n"
    "{http://ns.adobe.com/exif/1.0/}CompressedBitsPerPixel=rational\n"
    "{http://ns.adobe.com/exif/1.0/}Contrast=integer\n"
    "{http://ns.adobe.com/exif/1.0/}CustomRendered=integer\n"
    "{http://ns.adobe.com/exif/1.0/}DateTimeDigitized=date\n"
    "{http://ns.adobe.com/exif/1.0/}DateTimeOriginal=date\n"
    "{http://ns.adobe.com/exif/1.0/}DeviceSettingDescription=devicesettings\n"
    "{http://ns.adobe.com/exif/1.0/}DigitalZoomRatio=rational\n"
    "{http://ns.adobe.com/exif/1.0/}ExifVersion=text\n"
    "{http://ns.adobe.com/exif/1.0/}ExposureBiasValue=rational\n"
    "{http://ns.adobe.com/exif/1.0/}ExposureIndex=rational\n"
    "{http://ns.adobe.com/exif/1.0/}ExposureMode=integer\n"
    "{http://ns.adobe.com/exif/1.0/}ExposureProgram=integer\n"
    "{http://ns.adobe.com/exif/1.0/}ExposureTime=rational\n"
    "{http://ns.adobe.com/exif/1.0/}FNumber=rational\n"
    "{http://ns.adobe.com/exif/1.0/}FileSource=integer\n"
    "{http://ns.adobe.com/exif/1.0/}Flash=flash\n"
    "{http://ns.adobe.com/exif/1.0/}FlashEnergy=rational\n"
    "{http://ns.adobe.com/exif/1.0/}FlashpixVersion=text\n"
    "{http://ns.adobe.com/exif/1.0/}FocalLength=rational\n"
    "{http://ns.adobe.com/exif/1.0/}FocalLengthIn35mmFilm=integer\n"
    "{http://ns.adobe.com/exif/1.0/}FocalPlaneResolutionUnit=integer\n"
    "{http://ns.adobe.com/exif/1.0/}FocalPlaneXResolution=rational\n"
    "{http://ns.adobe.com/exif/1.0/}FocalPlaneYResolution=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSAltitude=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSAltitudeRef=integer\n"
    "{http://ns.adobe.com/exif/1.0/}GPSAreaInformation=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDOP=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestBearing=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestBearingRef=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestDistance=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestDistanceRef=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestLatitude=gpscoordinate\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDestLongitude=gpscoordinate\n"
    "{http://ns.adobe.com/exif/1.0/}GPSDifferential=integer\n"
    "{http://ns.adobe.com/exif/1.0/}GPSImgDirection=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSImgDirectionRef=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSLatitude=gpscoordinate\n"
    "{http://ns.adobe.com/exif/1.0/}GPSLongitude=gpscoordinate\n"
    "{http://ns.adobe.com/exif/1.0/}GPSMapDatum=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSMeasureMode=integer\n"
    "{http://ns.adobe.com/exif/1.0/}GPSProcessingMethod=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSSatellites=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSSpeed=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSSpeedRef=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSStatus=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSTimeStamp=date\n"
    "{http://ns.adobe.com/exif/1.0/}GPSTrack=rational\n"
    "{http://ns.adobe.com/exif/1.0/}GPSTrackRef=text\n"
    "{http://ns.adobe.com/exif/1.0/}GPSVersionID=text\n"
    "{http://ns.adobe.com/exif/1.0/}GainControl=integer\n"
    "{http://ns.adobe.com/exif/1.0/}ISOSpeedRatings=seq integer\n"
    "{http://ns.adobe.com/exif/1.0/}ImageUniqueID=text\n"
    "{http://ns.adobe.com/exif/1.0/}LightSource=integer\n"
    "{http://ns.adobe.com/exif/1.0/}MakerNote=text\n"
    "{http://ns.adobe.com/exif/1.0/}MaxApertureValue=rational\n"
    "{http://ns.adobe.com/exif/1.0/}MeteringMode=integer\n"
    "{http://ns.adobe.com/exif/1.0/}OECF=oecf/sfr\n"
    "{http://ns.adobe.com/exif/1.0/}PixelXDimension=integer\n"
    "{http://ns.adobe.com/exif/1.0/}PixelYDimension=integer\n"
    "{http://ns.adobe.com/exif/1.0/}RelatedSoundFile=text\n"
    "{http://ns.adobe.com/exif/1.0/}Saturation=integer\n"
    "{http://ns.adobe.com/exif/1.0/}SceneCaptureType=integer\n"
    "{http://ns.adobe.com/exif/1.0/}SceneType=integer\n"
    "{http://ns.adobe.com/exif/1.0/}SensingMethod=integer\n"
    "{http://ns.adobe.com/exif/1.0/}Sharpness=integer\n"
    "{http://ns.adobe.com/exif/1.0/}ShutterSpeedValue=rational\n"
    "{http://ns.adobe.com/exif/1.0/}SpatialFrequencyResponse=oecf/sfr\n"
    "{http://ns.adobe.com/exif/1.0/}SpectralSensitivity=text\n"
    "{http://ns.adobe.com/exif/1.0/}SubjectArea=seq integer\n"
    "{http://ns.adobe.com/exif/1.0/}SubjectDistance=rational\n"
    "{http://ns.adobe.com/exif/1.0/}SubjectDistanceRange=integer\n"
    "{http://ns.adobe.com/exif/1.0/}SubjectLocation=seq integer\n"
    "{http://ns.adobe.com/exif/1.0/}UserComment=lang alt\n"
    "{http://ns.adobe.com/exif/1.0/}WhiteBalance=integer\n"
    "{http://ns.adobe.com/pdf/1.3/}Keywords=text\n"
    "{http://ns.adobe.com/pdf/1.3/}PDFVersion=text\n"
    "{http://ns.adobe.com/pdf/1.3/}Producer=agentname\n"
    "{http://ns.adobe.com/photoshop/1.0/}AuthorsPosition=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}CaptionWriter=propername\n"
    "{http://ns.adobe.com/photoshop/1.0/}Category=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}City=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}Country=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}Credit=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}DateCreated=date\n"
    "{http://ns.adobe.com/photoshop/1.0/}Headline=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}Instructions=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}Source=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}State=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}SupplementalCategories=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}TransmissionReference=text\n"
    "{http://ns.adobe.com/photoshop/1.0/}Urgency=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}Artist=propername\n"
    "{http://ns.adobe.com/tiff/1.0/}BitsPerSample=seq integer\n"
    "{http://ns.adobe.com/tiff/1.0/}Compression=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}Copyright=lang alt\n"
    "{http://ns.adobe.com/tiff/1.0/}DateTime=date\n"
    "{http://ns.adobe.com/tiff/1.0/}ImageDescription=lang alt\n"
    "{http://ns.adobe.com/tiff/1.0/}ImageLength=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}ImageWidth=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}Make=propername\n"
    "{http://ns.adobe.com/tiff/1.0/}Model=propername\n"
    "{http://ns.adobe.com/tiff/1.0/}Orientation=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}PhotometricInterpretation=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}PlanarConfiguration=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}PrimaryChromaticities=seq rational\n"
    "{http://ns.adobe.com/tiff/1.0/}ReferenceBlackWhite=seq rational\n"
    "{http://ns.adobe.com/tiff/1.0/}ResolutionUnit=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}SamplesPerPixel=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}Software=agentname\n"
    "{http://ns.adobe.com/tiff/1.0/}TransferFunction=seq integer\n"
    "{http://ns.adobe.com/tiff/1.0/}WhitePoint=seq rational\n"
    "{http://ns.adobe.com/tiff/1.0/}XResolution=rational\n"
    "{http://ns.adobe.com/tiff/1.0/}YCbCrCoefficients=seq rational\n"
    "{http://ns.adobe.com/tiff/1.0/}YCbCrPositioning=integer\n"
    "{http://ns.adobe.com/tiff/1.0/}YCbCrSubSampling=seq integer\n"
    "{http://ns.adobe.com/tiff/1.0/}YResolution=rational\n"
    "{http://ns.adobe.com/xap/1.0/bj/}JobRef=bag job\n"
    "{http://ns.adobe.com/xap/1.0/mm/}DerivedFrom=resourceref\n"
    "{http://ns.adobe.com/xap/1.0/mm/}DocumentID=uri\n"
    "{http://ns.adobe.com/xap/1.0/mm/}History=seq resourceevent\n"
    "{http://ns.adobe.com/xap/1.0/mm/}InstanceID=uri\n"
    "{http://ns.adobe.com/xap/1.0/mm/}LastURL=url\n"
    "{http://ns.adobe.com/xap/1.0/mm/}ManageTo=uri\n"
    "{http://ns.adobe.com/xap/1.0/mm/}ManageUI=uri\n"
    "{http://ns.adobe.com/xap/1.0/mm/}ManagedFrom=resourceref\n"
    "{http://ns.adobe.com/xap/1.0/mm/}Manager=agentname\n"
    "{http://ns.adobe.com/xap/1.0/mm/}ManagerVariant=text\n"
    "{http://ns.adobe.com/xap/1.0/mm/}RenditionClass=renditionclass\n"
    "{http://ns.adobe.com/xap/1.0/mm/}RenditionOf=resourceref\n"
    "{http://ns.adobe.com/xap/1.0/mm/}RenditionParams=text\n"
    "{http://ns.adobe.com/xap/1.0/mm/}SaveID=integer\n"
    "{http://ns.adobe.com/xap/1.0/mm/}VersionID=text\n"
    "{http://ns.adobe.com/xap/1.0/mm/}Versions=seq version\n"
    "{http://ns.adobe.com/xap/1.0/rights/}Certificate=url\n"
    "{http://ns.adobe.com/xap/1.0/rights/}Marked=boolean\n"
    "{http://ns.adobe.com/xap/1.0/rights/}Owner=bag propername\n"
    "{http://ns.adobe.com/xap/1.0/rights/}UsageTerms=lang alt\n"
    "{http://ns.adobe.com/xap/1.0/rights/}WebStatement=url\n"
    "{http://ns.adobe.com/xap/1.0/t/pg/}MaxPageSize=dimensions\n"
    "{http://ns.adobe.com/xap/1.0/t/pg/}NPages=integer\n"
    "{http://ns.adobe.com/xap/1.0/}Advisory=bag text\n"
    "{http://ns.adobe.com/xap/1.0/}BaseURL=url\n"
    "{http://ns.adobe.com/xap/1.0/}CreateDate=date\n"
    "{http://ns.adobe.com/xap/1.0/}CreatorTool=agentname\n"
    "{http://ns.adobe.com/xap/1.0/}Identifier=bag text\n"
    "{http://ns.adobe.com/xap/1.0/}MetadataDate=date\n"
    "{http://ns.adobe.com/xap/1.0/}ModifyDate=date\n"
    "{http://ns.adobe.com/xap/1.0/}Nickname=text\n"
    "{http://ns.adobe.com/xap/1.0/}Thumbnails=alt thumbnail\n"
    "{http://purl.org/dc/elements/1.1/}contributor=bag propername\n"
    "{http://purl.org/dc/elements/1.1/}coverage=text\n"
    "{http://purl.org/dc/elements/1.1/}creator=seq propername\n"
    "{http://purl.org/dc/elements/1.1/}date=seq date\n"
    "{http://purl.org/dc/elements/1.1/}description=lang alt\n"
    "{http://purl.org/dc/elements/1.1/}format=mimetype\n"
    "{http://purl.org/dc/elements/1.1/}identifier=text\n"
    "{http://purl.org/dc/elements/1.1/}language=bag locale\n"
    "{http://purl.org/dc/elements/1.1/}publisher=bag propername\n"
    "{http://purl.org/dc/elements/1.1/}relation=bag text\n"
    "{http://purl.org/dc/elements/1.1/}rights=lang alt\n"
    "{http://purl.org/dc/elements/1.1/}source=text\n"
    "{http://purl.org/dc/elements/1.1/}subject=bag text\n"
    "{http://purl.org/dc/elements/1.1/}title=lang alt\n"
    "{http://purl.org/dc/elements/1.1/}type=bag text\n"
    "{http://www.aiim.org/pdfa/ns/id/}amd=text\n"
    "{http://www.aiim.org/pdfa/ns/id/}conformance=text\n"
    "{http://www.aiim.org/pdfa/ns/id/}part=integer";

using PropertyTable = std::map<std::pair<std::string_view, std::string_view>, std::string_view, std::less<>>;

// Reads a block once: lines split at LF, each at the closing brace and at '='.
PropertyTable read_block(std::string_view block) {
    PropertyTable table;
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        const std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        const std::size_t close = line.find('}');
        const std::size_t equals = line.find('=', close);
        table.emplace(std::pair{line.substr(1, close - 1), line.substr(close + 1, equals - close - 1)},
                      line.substr(equals + 1));
    }
    return table;
}

const PropertyTable& table_a() {
    static const PropertyTable table = read_block(block_a);
    return table;
}
const PropertyTable& table_b() {
    static const PropertyTable table = read_block(block_b);
    return table;
}

bool has_namespace(const PropertyTable& table, std::string_view ns) {
    const auto it = table.lower_bound(std::pair{ns, std::string_view()});
    return it != table.end() && it->first.first == ns;
}

std::optional<std::string_view> find_type(const PropertyTable& table, std::string_view ns, std::string_view local) {
    const auto it = table.find(std::pair{ns, local});
    if (it == table.end()) return std::nullopt;
    return it->second;
}

constexpr std::string_view st_job = "http://ns.adobe.com/xap/1.0/sType/Job#";
constexpr std::string_view st_fnt = "http://ns.adobe.com/xap/1.0/sType/Font#";
constexpr std::string_view xmp_g = "http://ns.adobe.com/xap/1.0/g/";
constexpr std::string_view st_dim = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
constexpr std::string_view xmp_g_img = "http://ns.adobe.com/xap/1.0/g/img/";
constexpr std::string_view st_ref = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
constexpr std::string_view st_evt = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
constexpr std::string_view st_ver = "http://ns.adobe.com/xap/1.0/sType/Version#";
constexpr std::string_view exif = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view xmp_dm = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";

// The structures of XMP's predefined value types.
const std::map<std::string_view, BuiltinStructure>& builtin_structures() {
    static const std::map<std::string_view, BuiltinStructure> table = {
        {"job", {st_job, {{"name", "text"}, {"url", "url"}, {"id", "text"}}}},
        {"font",
         {st_fnt,
          {{"fontName", "text"}, {"fontFamily", "text"}, {"fontFace", "text"}, {"fontType", "text"},
           {"versionString", "text"}, {"composite", "boolean"}, {"fontFileName", "text"},
           {"childFontFiles", "seq text"}}}},
        {"colorant",
         {xmp_g,
          {{"swatchName", "text"}, {"mode", "text"}, {"type", "text"}, {"cyan", "real"}, {"magenta", "real"},
           {"yellow", "real"}, {"black", "real"}, {"red", "integer"}, {"green", "integer"}, {"blue", "integer"},
           {"L", "real"}, {"A", "integer"}, {"B", "integer"}}}},
        {"dimensions", {st_dim, {{"h", "real"}, {"unit", "text"}, {"w", "real"}}}},
        {"thumbnail", {xmp_g_img, {{"width", "integer"}, {"format", "text"}, {"image", "text"}, {"height", "integer"}}}},
        {"resourceref",
         {st_ref,
          {{"managerVariant", "text"}, {"manageUI", "uri"}, {"versionID", "text"}, {"instanceID", "uri"},
           {"manager", "agentname"}, {"renditionParams", "text"}, {"manageTo", "uri"}, {"documentID", "uri"},
           {"renditionClass", "renditionclass"}}}},
        {"resourceevent",
         {st_evt,
          {{"softwareAgent", "agentname"}, {"action", "text"}, {"instanceID", "uri"}, {"parameters", "text"},
           {"when", "date"}}}},
        {"version",
         {st_ver,
          {{"comments", "text"}, {"modifyDate", "date"}, {"event", "resourceevent"}, {"version", "text"},
           {"modifier", "propername"}}}},
        {"cfapattern", {exif, {{"Values", "seq integer"}, {"Columns", "integer"}, {"Rows", "integer"}}}},
        {"devicesettings", {exif, {{"Columns", "integer"}, {"Settings", "seq text"}, {"Rows", "integer"}}}},
        {"oecf/sfr",
         {exif, {{"Names", "seq text"}, {"Values", "seq rational"}, {"Columns", "integer"}, {"Rows", "integer"}}}},
        {"flash",
         {exif,
          {{"Function", "boolean"}, {"Return", "text"}, {"RedEyeMode", "boolean"}, {"Fired", "boolean"},
           {"Mode", "text"}}}},
        {"time", {xmp_dm, {{"value", "integer"}, {"scale", "rational"}}}},
        {"timecode", {xmp_dm, {{"timeValue", "text"}, {"timeFormat", "text"}}}},
        {"marker",
         {xmp_dm,
          {{"startTime", "any"}, {"duration", "any"}, {"comment", "text"}, {"name", "text"}, {"location", "uri"},
           {"target", "text"}, {"type", "text"}}}},
        {"media",
         {xmp_dm,
          {{"path", "uri"}, {"track", "text"}, {"startTime", "time"}, {"duration", "time"}, {"managed", "boolean"},
           {"webStatement", "uri"}}}},
        {"projectlink", {xmp_dm, {{"path", "uri"}, {"type", "text"}}}},
        {"resamplestretch", {xmp_dm, {{"quality", "text"}}}},
        {"timescalestretch",
         {xmp_dm, {{"frameSize", "real"}, {"frameOverlappingPercentage", "real"}, {"quality", "text"}}}},
        {"beatsplicestretch",
         {xmp_dm, {{"useFileBeatsMarker", "boolean"}, {"riseInDecibel", "real"}, {"riseInTimeDuration", "time"}}}},
    };
    return table;
}

}  // namespace

bool predefined_xmp2004_namespace(std::string_view ns, bool declares_pdfa_2_or_3) {
    return (declares_pdfa_2_or_3 && has_namespace(table_a(), ns)) || has_namespace(table_b(), ns);
}

std::optional<std::string_view> predefined_xmp2004_type(std::string_view ns, std::string_view local,
                                                        bool declares_pdfa_2_or_3) {
    if (declares_pdfa_2_or_3) {
        if (auto type = find_type(table_a(), ns, local)) return type;
    }
    return find_type(table_b(), ns, local);
}

const BuiltinStructure* builtin_xmp_structure(std::string_view key) {
    const auto& table = builtin_structures();
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace veltra
