<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Cli</name>
    <message>
        <location filename="../cli/options.cpp" line="+91"/>
        <source>Makes reduced copies of a folder tree of JPEG photographs under TARGET.</source>
        <translation>Legt unter ZIEL verkleinerte Kopien eines Ordnerbaums von JPEG-Fotos an.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Fit every image into WxH pixels, or into a square with one side (required).</source>
        <translation>Jedes Bild in BxH Pixel einpassen oder, mit nur einer Seitenlänge, in ein Quadrat (erforderlich).</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>WxH</source>
        <translation>BxH</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Quality preset: %1 (default %2).</source>
        <translation>Qualitätsstufe: %1 (Vorgabe %2).</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Scan only: list the folders and the estimate; write nothing.</source>
        <translation>Nur prüfen: die Ordner und die Schätzung ausgeben; nichts schreiben.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Images fitted at once, from 1 to %1 (%2 per core; default one per core).</source>
        <translation>Gleichzeitig eingepasste Bilder, von 1 bis %1 (%2 je Kern; Vorgabe: eines je Kern).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Print one JSON object with the totals and problems.</source>
        <translation>Ein JSON-Objekt mit den Summen und Problemen ausgeben.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Copies carry no location (no GPS in Exif or XMP).</source>
        <translation>Kopien tragen keinen Standort (kein GPS in Exif oder XMP).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Copies carry only what shows the picture right (the colour profile): no Exif, XMP, IPTC or comments.</source>
        <translation>Kopien tragen nur, was das Bild richtig zeigt (das Farbprofil): kein Exif, XMP, IPTC und keine Kommentare.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Displays this help.</source>
        <translation>Zeigt diese Hilfe.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The folder tree of photographs.</source>
        <translation>Der Ordnerbaum der Fotos.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>SOURCE</source>
        <translation>QUELLE</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Where the copies go.</source>
        <translation>Wohin die Kopien kommen.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>TARGET</source>
        <translation>ZIEL</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>expected SOURCE and TARGET (try --help)</source>
        <translation>QUELLE und ZIEL erwartet (siehe --help)</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+44"/>
        <source>--box WxH is required</source>
        <translation>--box BxH ist erforderlich</translation>
    </message>
    <message>
        <location line="-41"/>
        <source>--box: &apos;%1&apos; is not WxH with each side from 1 to %2</source>
        <translation>--box: „%1“ ist nicht BxH mit jeder Seite von 1 bis %2</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>--preset: unknown preset &apos;%1&apos; (one of %2)</source>
        <translation>--preset: unbekannte Qualitätsstufe „%1“ (eine von %2)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>--jobs: &apos;%1&apos; is not a number from 1 to %2 (%3 per core)</source>
        <translation>--jobs: „%1“ ist keine Zahl von 1 bis %2 (%3 je Kern)</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>%1: the target is a folder of the source</source>
        <translation>%1: das Ziel ist ein Ordner der Quelle</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1: the source changed during the scan</source>
        <translation>%1: die Quelle hat sich während der Prüfung geändert</translation>
    </message>
    <message>
        <location filename="../cli/main.cpp" line="+48"/>
        <source>%1: the target folder cannot be made (%2)</source>
        <translation>%1: der Zielordner kann nicht angelegt werden (%2)</translation>
    </message>
    <message>
        <location line="+62"/>
        <location filename="../cli/options.cpp" line="-5"/>
        <source>%1: no such source folder</source>
        <translation>%1: kein solcher Quellordner</translation>
    </message>
    <message>
        <location filename="../cli/options.cpp" line="+1"/>
        <source>%1: the source is not a folder</source>
        <translation>%1: die Quelle ist kein Ordner</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1: the source cannot be read (%2)</source>
        <translation>%1: die Quelle kann nicht gelesen werden (%2)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1: the target is the source folder</source>
        <translation>%1: das Ziel ist der Quellordner</translation>
    </message>
    <message>
        <location filename="../cli/main.cpp" line="+8"/>
        <source>%1: the scan of the source could not finish</source>
        <translation>%1: die Prüfung der Quelle konnte nicht beendet werden</translation>
    </message>
    <message numerus="yes">
        <location filename="../cli/scanprinter.cpp" line="+22"/>
        <source>Estimated time %1, from %n sample images fitted in memory
</source>
        <translation>
            <numerusform>Geschätzte Zeit %1, aus %n Stichprobenbild, im Speicher eingepasst
</numerusform>
            <numerusform>Geschätzte Zeit %1, aus %n Stichprobenbildern, im Speicher eingepasst
</numerusform>
        </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Estimated time %1, at the default time per image: no sample image could be fitted
</source>
        <translation>Geschätzte Zeit %1, mit der Vorgabezeit je Bild: kein Bild der Stichprobe ließ sich einpassen
</translation>
    </message>
    <message numerus="yes">
        <location line="+24"/>
        <source>%n images</source>
        <extracomment>A scan&apos;s count of images. The English text keeps &quot;images&quot; for one image too.</extracomment>
        <translation>
            <numerusform>%n Bild</numerusform>
            <numerusform>%n Bilder</numerusform>
        </translation>
    </message>
    <message>
        <location line="-28"/>
        <source>Estimated time %1
</source>
        <translation>Geschätzte Zeit %1
</translation>
    </message>
    <message>
        <location filename="../cli/main.cpp" line="-48"/>
        <source>stopping once the images being written are whole; a second stop ends the program at once</source>
        <translation>wird beendet, sobald die Bilder, die gerade geschrieben werden, vollständig sind; ein zweiter Abbruch beendet das Programm sofort</translation>
    </message>
    <message>
        <location filename="../cli/runreporter.cpp" line="+63"/>
        <source>%1: %2</source>
        <extracomment>A path (%1), then what befell it (%2).</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message numerus="yes">
        <location line="+109"/>
        <source>%1 of %n images  -   %2
</source>
        <extracomment>A folder done: images handled so far (%1) of the scan&apos;s count, then the folder (%2). The English text keeps &quot;images&quot; for one image too.</extracomment>
        <translation>
            <numerusform>%1 von %n Bild  -   %2
</numerusform>
            <numerusform>%1 von %n Bildern  -   %2
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+8"/>
        <source>%1% %n left  </source>
        <translation>
            <numerusform>%1% %n übrig  </numerusform>
            <numerusform>%1% %n übrig  </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+14"/>
        <source>%n written</source>
        <translation>
            <numerusform>%n geschrieben</numerusform>
            <numerusform>%n geschrieben</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <location filename="../cli/scanprinter.cpp" line="+29"/>
        <source>%n up to date</source>
        <translation>
            <numerusform>%n aktuell</numerusform>
            <numerusform>%n aktuell</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <source>%n failed</source>
        <translation>
            <numerusform>%n fehlgeschlagen</numerusform>
            <numerusform>%n fehlgeschlagen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>%n images: %1 (stopped)
</source>
        <extracomment>The run&apos;s end: the images the run went over, then what became of them (%1). The English text keeps &quot;images&quot; for one image too.</extracomment>
        <translation>
            <numerusform>%n Bild: %1 (abgebrochen)
</numerusform>
            <numerusform>%n Bilder: %1 (abgebrochen)
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n images: %1
</source>
        <translation>
            <numerusform>%n Bild: %1
</numerusform>
            <numerusform>%n Bilder: %1
</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FsError</name>
    <message>
        <location filename="../engine/platform/fserror.cpp" line="+15"/>
        <source>bad file name</source>
        <translation>ungültiger Dateiname</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>not found</source>
        <translation>nicht gefunden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>path not found</source>
        <translation>Pfad nicht gefunden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>a file or folder of that name exists</source>
        <translation>eine Datei oder ein Ordner dieses Namens existiert bereits</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>a folder of that name exists</source>
        <translation>ein Ordner dieses Namens existiert bereits</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>a name Windows cannot hold</source>
        <translation>ein Name, den Windows nicht aufnehmen kann</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>cannot be accessed</source>
        <translation>kein Zugriff möglich</translation>
    </message>
</context>
<context>
    <name>ImageFit</name>
    <message>
        <location filename="../engine/image/outcome.cpp" line="+72"/>
        <source>damaged: the picture data ends early</source>
        <translation>beschädigt: die Bilddaten enden vorzeitig</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>damaged: %1</source>
        <translation>beschädigt: %1</translation>
    </message>
    <message>
        <location line="-24"/>
        <source>not a readable JPEG (its markers and its picture data disagree)</source>
        <translation>kein lesbares JPEG (seine Marker und seine Bilddaten widersprechen sich)</translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>not a readable JPEG (%n colour components)</source>
        <translation>
            <numerusform>kein lesbares JPEG (%n Farbkomponente)</numerusform>
            <numerusform>kein lesbares JPEG (%n Farbkomponenten)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+6"/>
        <source>damaged or hostile: more than %n scans</source>
        <translation>
            <numerusform>beschädigt oder bösartig: mehr als %n Scan</numerusform>
            <numerusform>beschädigt oder bösartig: mehr als %n Scans</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <source>damaged or hostile: %n scans over %1 × %2 pixels would take too long to decode</source>
        <translation>
            <numerusform>beschädigt oder bösartig: %n Scan über %1 × %2 Pixel würde zu lange zum Dekodieren brauchen</numerusform>
            <numerusform>beschädigt oder bösartig: %n Scans über %1 × %2 Pixel würden zu lange zum Dekodieren brauchen</numerusform>
        </translation>
    </message>
    <message>
        <location line="+6"/>
        <source>could not be resized (out of memory)</source>
        <translation>konnte nicht verkleinert werden (nicht genug Speicher)</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>not a readable JPEG</source>
        <translation>kein lesbares JPEG</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>not a readable JPEG (%1)</source>
        <translation>kein lesbares JPEG (%1)</translation>
    </message>
    <message>
        <location line="-13"/>
        <source>could not be encoded as JPEG (out of memory)</source>
        <translation>konnte nicht als JPEG kodiert werden (nicht genug Speicher)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>could not be encoded as JPEG (%1)</source>
        <translation>konnte nicht als JPEG kodiert werden (%1)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>could not be read (%1)</source>
        <translation>konnte nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <location line="-8"/>
        <source>the width and height must be at least 1 pixel</source>
        <translation>Breite und Höhe müssen mindestens 1 Pixel betragen</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>too large a file (over %1 MB)</source>
        <translation>zu große Datei (über %1 MB)</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>too thin to fit the box</source>
        <translation>zu schmal, um in den Rahmen zu passen</translation>
    </message>
    <message>
        <location line="-13"/>
        <source>too large to resize (needs %1 MB of memory, %2 MB allowed)</source>
        <translation>zu groß zum Verkleinern (braucht %1 MB Speicher, %2 MB erlaubt)</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>not decoded: the run was stopped</source>
        <translation>nicht dekodiert: der Lauf wurde abgebrochen</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>could not be resized</source>
        <translation>konnte nicht verkleinert werden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>not a readable JPEG (lossless JPEG is not supported)</source>
        <translation>kein lesbares JPEG (verlustfreies JPEG wird nicht unterstützt)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>not a readable JPEG (%1-bit samples are not supported)</source>
        <translation>kein lesbares JPEG (%1-Bit-Abtastwerte werden nicht unterstützt)</translation>
    </message>
</context>
<context>
    <name>Outcome</name>
    <message>
        <location line="-63"/>
        <source>this folder lets in people who cannot open the source folder; the copies in it were made as private as their photographs</source>
        <translation>dieser Ordner lässt Leute ein, die den Quellordner nicht öffnen können; die Kopien darin wurden so privat angelegt wie ihre Fotos</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>this copy was changed after Brevora made it; it was kept</source>
        <translation>diese Kopie wurde geändert, nachdem Brevora sie erstellt hatte; sie wurde behalten</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>a copy of another photograph stands at this name; it was kept</source>
        <translation>unter diesem Namen liegt eine Kopie eines anderen Fotos; sie wurde behalten</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>a file Brevora did not make stands at this name; it was kept</source>
        <translation>unter diesem Namen liegt eine Datei, die Brevora nicht erstellt hat; sie wurde behalten</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>another photograph of this run has the same name on this target</source>
        <translation>ein anderes Foto dieses Laufs hat in diesem Ziel denselben Namen</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>refused: the copy would land in a folder of the source</source>
        <translation>abgelehnt: die Kopie läge in einem Ordner der Quelle</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>refused: a source photograph stands at the copy&apos;s name</source>
        <translation>abgelehnt: unter dem Namen der Kopie liegt ein Foto der Quelle</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>refused: the file at the copy&apos;s name is the source photograph itself, reached another way</source>
        <translation>abgelehnt: die Datei unter dem Namen der Kopie ist das Quellfoto selbst, auf anderem Weg erreicht</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>refused: the folder %1 is a link, and copies are never written through links</source>
        <translation>abgelehnt: der Ordner %1 ist eine Verknüpfung, und Kopien werden nie über Verknüpfungen geschrieben</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>refused: the folder %1 is a folder of the source</source>
        <translation>abgelehnt: der Ordner %1 ist ein Ordner der Quelle</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>the folder %1 could not be made (%2)</source>
        <translation>der Ordner %1 konnte nicht angelegt werden (%2)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>could not be written (%1)</source>
        <translation>konnte nicht geschrieben werden (%1)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>not handled</source>
        <translation>nicht bearbeitet</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>its folder could not be read (%1)</source>
        <translation>sein Ordner konnte nicht gelesen werden (%1)</translation>
    </message>
</context>
<context>
    <name>RunWords</name>
    <message numerus="yes">
        <location filename="runwords.cpp" line="+7"/>
        <source>%n Directories Found</source>
        <extracomment>The first line of a scan&apos;s list. The English text keeps &quot;Directories&quot; for one folder too: the line is written so by design.</extracomment>
        <translation>
            <numerusform>%n Ordner gefunden</numerusform>
            <numerusform>%n Ordner gefunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+7"/>
        <source>%n Files  -   %1</source>
        <extracomment>A scanned folder&apos;s line: its images, then its path (%1). The English text keeps &quot;Files&quot; for one image too, and the blanks are part of it.</extracomment>
        <translation>
            <numerusform>%n Datei  -   %1</numerusform>
            <numerusform>%n Dateien  -   %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n damaged copies to make again</source>
        <translation>
            <numerusform>%n beschädigte Kopie neu zu erstellen</numerusform>
            <numerusform>%n beschädigte Kopien neu zu erstellen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n damaged copies made again</source>
        <translation>
            <numerusform>%n beschädigte Kopie neu erstellt</numerusform>
            <numerusform>%n beschädigte Kopien neu erstellt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n kept</source>
        <translation>
            <numerusform>%n behalten</numerusform>
            <numerusform>%n behalten</numerusform>
        </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1, %2</source>
        <extracomment>Joins one more item (%2) to a list of counts (%1).</extracomment>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>brevora::Commands</name>
    <message>
        <location filename="../window/commands.cpp" line="+59"/>
        <source>Select a target folder</source>
        <translation>Wählen Sie einen Zielordner</translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>Warning. This process will take %n minutes and will impact on any other use of your PC until finished. Do you want to continue?</source>
        <translation>
            <numerusform>Warnung. Dieser Vorgang dauert %n Minute und beeinträchtigt jede andere Nutzung Ihres PCs, bis er beendet ist. Möchten Sie fortfahren?</numerusform>
            <numerusform>Warnung. Dieser Vorgang dauert %n Minuten und beeinträchtigt jede andere Nutzung Ihres PCs, bis er beendet ist. Möchten Sie fortfahren?</numerusform>
        </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Resize Cancelled</source>
        <translation>Verkleinern abgebrochen</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Folders not selected. Select them and Scan again</source>
        <translation>Ordner nicht gewählt. Wählen Sie sie und prüfen Sie erneut</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The source and target folders MUST be different. Resize Cancelled.</source>
        <translation>Quell- und Zielordner MÜSSEN verschieden sein. Verkleinern abgebrochen.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The source folder was changed after the scan. Scan again. Resize Cancelled.</source>
        <translation>Der Quellordner wurde nach der Prüfung geändert. Prüfen Sie erneut. Verkleinern abgebrochen.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Width and Height must each be at least 1 pixel. Resize Cancelled.</source>
        <translation>Breite und Höhe müssen je mindestens 1 Pixel betragen. Verkleinern abgebrochen.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Enter new folder name</source>
        <translation>Namen des neuen Ordners eingeben</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&quot;%1&quot; is not a valid folder name. Enter a single name, without folder separators.</source>
        <translation>„%1“ ist kein gültiger Ordnername. Geben Sie einen einzelnen Namen ohne Ordnertrennzeichen ein.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>A folder or file named &quot;%1&quot; already exists.</source>
        <translation>Ein Ordner oder eine Datei namens „%1“ existiert bereits.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The folder &quot;%1&quot; could not be made (%2).</source>
        <translation>Der Ordner „%1“ konnte nicht angelegt werden (%2).</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>The drive %1 is not ready.</source>
        <translation>Das Laufwerk %1 ist nicht bereit.</translation>
    </message>
</context>
<context>
    <name>brevora::DriveList</name>
    <message>
        <location filename="../window/drivelist.cpp" line="+47"/>
        <source>~ Home (%1)</source>
        <translation>~ Persönlicher Ordner (%1)</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>%1 - not ready</source>
        <translation>%1 – nicht bereit</translation>
    </message>
    <message>
        <location line="-41"/>
        <source>local disk</source>
        <translation>lokaler Datenträger</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>removable disk</source>
        <translation>Wechseldatenträger</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>network drive</source>
        <translation>Netzlaufwerk</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CD/DVD drive</source>
        <translation>CD-/DVD-Laufwerk</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>RAM disk</source>
        <translation>RAM-Disk</translation>
    </message>
</context>
<context>
    <name>brevora::MainWindow</name>
    <message>
        <location filename="../window/mainwindow.cpp" line="+198"/>
        <source>Step 1 - Select Source Folder</source>
        <translation>Schritt 1 – Quellordner wählen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Step2 - Select Target Folder</source>
        <translation>Schritt 2 – Zielordner wählen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Step3 - Select Width and Height</source>
        <translation>Schritt 3 – Breite und Höhe wählen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Step4 - Hit SCAN Button. </source>
        <translation>Schritt 4 – PRÜFEN drücken. </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Step5 CREATE (Resized Images) or EXIT</source>
        <translation>Schritt 5 ERSTELLEN (verkleinerte Bilder) oder ENDE</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>SCAN</source>
        <translation>PRÜFEN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CREATE</source>
        <translation>ERSTELLEN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>EXIT</source>
        <translation>ENDE</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Setup</source>
        <translation>Einrichtung</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Estimated Times</source>
        <translation>Geschätzte Zeiten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Images</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>hrs:mins:secs</source>
        <translation>Std:Min:Sek</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Left to Process</source>
        <translation>Noch zu tun</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>TOTAL</source>
        <translation>GESAMT</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Width</source>
        <translation>Breite</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Height</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>all metadata</source>
        <translation>alle Metadaten</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>no location</source>
        <translation>ohne Standort</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>only the colour profile</source>
        <translation>nur das Farbprofil</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>What the copies keep of each photograph&apos;s metadata</source>
        <translation>Was die Kopien von den Metadaten jedes Fotos behalten</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Copies keep:</source>
        <translation>Kopien behalten:</translation>
    </message>
</context>
<context>
    <name>brevora::Presenter</name>
    <message>
        <location filename="../window/presenter.cpp" line="+114"/>
        <source>Folders not selected. Select them and Scan again</source>
        <translation>Ordner nicht gewählt. Wählen Sie sie und prüfen Sie erneut</translation>
    </message>
    <message numerus="yes">
        <location line="-86"/>
        <source>%n folders could not be read:</source>
        <translation>
            <numerusform>%n Ordner konnte nicht gelesen werden:</numerusform>
            <numerusform>%n Ordner konnten nicht gelesen werden:</numerusform>
        </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>%1 - %2</source>
        <extracomment>A path (%1), then what befell it (%2).</extracomment>
        <translation>%1 - %2</translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <source>... and %n more</source>
        <translation>
            <numerusform>... und %n weiterer Eintrag</numerusform>
            <numerusform>... und %n weitere Einträge</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+117"/>
        <source>%n copies already up to date</source>
        <translation>
            <numerusform>%n Kopie bereits aktuell</numerusform>
            <numerusform>%n Kopien bereits aktuell</numerusform>
        </translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Their photographs are not counted and will not be resized.</source>
        <translation>Ihre Fotos werden nicht gezählt und nicht verkleinert.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Processing - Please do not Interrupt the Process</source>
        <translation>In Arbeit – bitte den Vorgang nicht unterbrechen</translation>
    </message>
    <message>
        <location line="+90"/>
        <source>FINISHED</source>
        <translation>FERTIG</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Finished</source>
        <translation>Fertig</translation>
    </message>
    <message numerus="yes">
        <location line="+20"/>
        <source>%n copies written</source>
        <translation>
            <numerusform>%n Kopie geschrieben</numerusform>
            <numerusform>%n Kopien geschrieben</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <source>%n already up to date</source>
        <translation>
            <numerusform>%n bereits aktuell</numerusform>
            <numerusform>%n bereits aktuell</numerusform>
        </translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Their photographs were not resized.</source>
        <translation>Ihre Fotos wurden nicht verkleinert.</translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n images could not be resized:</source>
        <translation>
            <numerusform>%n Bild konnte nicht verkleinert werden:</numerusform>
            <numerusform>%n Bilder konnten nicht verkleinert werden:</numerusform>
        </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The decoder also remarked on these images:</source>
        <translation>Der Decoder hatte außerdem Anmerkungen zu diesen Bildern:</translation>
    </message>
    <message numerus="yes">
        <location line="+11"/>
        <source>%n files in the target were kept:</source>
        <translation>
            <numerusform>%n Datei im Ziel wurde behalten:</numerusform>
            <numerusform>%n Dateien im Ziel wurden behalten:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+13"/>
        <source>%n images appeared after the scan and were left for the next run.</source>
        <translation>
            <numerusform>%n Bild kam nach der Prüfung hinzu und bleibt für den nächsten Lauf.</numerusform>
            <numerusform>%n Bilder kamen nach der Prüfung hinzu und bleiben für den nächsten Lauf.</numerusform>
        </translation>
    </message>
    <message>
        <location line="-22"/>
        <source>Every image was resized; the decoder remarked on these:</source>
        <translation>Jedes Bild wurde verkleinert; der Decoder hatte Anmerkungen zu diesen:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The decoder remarked on these images:</source>
        <translation>Der Decoder hatte Anmerkungen zu diesen Bildern:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>The target folder %1 lets in people who cannot open the source folder; the copies in it were made as private as their photographs.</source>
        <translation>Der Zielordner %1 lässt Leute ein, die den Quellordner nicht öffnen können; die Kopien darin wurden so privat angelegt wie ihre Fotos.</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>&lt;1 sec</source>
        <translation>&lt;1 Sek</translation>
    </message>
</context>
<context>
    <name>brevora::RunNotifier</name>
    <message>
        <location filename="../window/runnotifier.cpp" line="+9"/>
        <source>Reduced copies made</source>
        <translation>Verkleinerte Kopien angelegt</translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n copies written to %1</source>
        <translation>
            <numerusform>%n Kopie nach %1 geschrieben</numerusform>
            <numerusform>%n Kopien nach %1 geschrieben</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>%n images could not be resized.</source>
        <translation>
            <numerusform>%n Bild konnte nicht verkleinert werden.</numerusform>
            <numerusform>%n Bilder konnten nicht verkleinert werden.</numerusform>
        </translation>
    </message>
</context>
</TS>
