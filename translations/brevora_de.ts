<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>brevora-cli</name>
    <message>
        <source>Makes reduced copies of a folder tree of JPEG photographs under TARGET.</source>
        <translation type="vanished">Legt unter ZIEL verkleinerte Kopien eines Ordnerbaums von JPEG-Fotos an.</translation>
    </message>
    <message>
        <source>Fit every image into WxH pixels (required).</source>
        <translation type="vanished">Jedes Bild in BxH Pixel einpassen (erforderlich).</translation>
    </message>
    <message>
        <source>Quality preset: %1 (default Normal Web).</source>
        <translation type="vanished">Qualitätsstufe: %1 (Vorgabe Normal Web).</translation>
    </message>
    <message>
        <source>Scan only: list the folders and the estimate; write nothing.</source>
        <translation type="vanished">Nur prüfen: die Ordner und die Schätzung ausgeben; nichts schreiben.</translation>
    </message>
    <message>
        <source>Images fitted at once (default one per core).</source>
        <translation type="vanished">Gleichzeitig eingepasste Bilder (Vorgabe: eines je Kern).</translation>
    </message>
    <message>
        <source>Print one JSON object with the totals and problems.</source>
        <translation type="vanished">Ein JSON-Objekt mit den Summen und Problemen ausgeben.</translation>
    </message>
    <message>
        <source>Copies carry no location (no GPS in Exif or XMP).</source>
        <translation type="vanished">Kopien tragen keinen Standort (kein GPS in Exif oder XMP).</translation>
    </message>
    <message>
        <source>Copies carry only what shows the picture right (the colour profile): no Exif, XMP, IPTC or comments.</source>
        <translation type="vanished">Kopien tragen nur, was das Bild richtig zeigt (das Farbprofil): kein Exif, XMP, IPTC und keine Kommentare.</translation>
    </message>
    <message>
        <source>The folder tree of photographs.</source>
        <translation type="vanished">Der Ordnerbaum der Fotos.</translation>
    </message>
    <message>
        <source>Where the copies go.</source>
        <translation type="vanished">Wohin die Kopien kommen.</translation>
    </message>
    <message>
        <source>expected SOURCE and TARGET (try --help)</source>
        <translation type="vanished">QUELLE und ZIEL erwartet (siehe --help)</translation>
    </message>
    <message>
        <source>--box WxH is required</source>
        <translation type="vanished">--box BxH ist erforderlich</translation>
    </message>
    <message>
        <source>--box: &apos;%1&apos; is not WxH with each side from 1 to %2</source>
        <translation type="vanished">--box: „%1“ ist nicht BxH mit jeder Seite von 1 bis %2</translation>
    </message>
    <message>
        <source>--preset: unknown preset &apos;%1&apos; (one of %2)</source>
        <translation type="vanished">--preset: unbekannte Qualitätsstufe „%1“ (eine von %2)</translation>
    </message>
    <message>
        <source>--jobs: &apos;%1&apos; is not a number of 1 or more</source>
        <translation type="vanished">--jobs: „%1“ ist keine Zahl ab 1</translation>
    </message>
    <message>
        <source>%1: no such source folder</source>
        <translation type="vanished">%1: kein solcher Quellordner</translation>
    </message>
    <message>
        <source>%1: the source is not a folder</source>
        <translation type="vanished">%1: die Quelle ist kein Ordner</translation>
    </message>
    <message>
        <source>%1: the source cannot be read (%2)</source>
        <translation type="vanished">%1: die Quelle kann nicht gelesen werden (%2)</translation>
    </message>
    <message>
        <source>%1: the target is the source folder</source>
        <translation type="vanished">%1: das Ziel ist der Quellordner</translation>
    </message>
    <message>
        <source>%1: the scan of the source could not finish</source>
        <translation type="vanished">%1: die Prüfung der Quelle konnte nicht beendet werden</translation>
    </message>
    <message>
        <source> Directories Found
</source>
        <translation type="vanished"> Ordner gefunden
</translation>
    </message>
    <message>
        <source> Files  -   </source>
        <translation type="vanished"> Dateien  -   </translation>
    </message>
    <message>
        <source>%1 images, %2 up to date
</source>
        <translation type="vanished">%1 Bilder, %2 aktuell
</translation>
    </message>
    <message>
        <source>Estimated time %1
</source>
        <translation type="vanished">Geschätzte Zeit %1
</translation>
    </message>
    <message>
        <source>%1: the target folder cannot be made</source>
        <translation type="vanished">%1: der Zielordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>%1% %2 left  </source>
        <translation type="vanished">%1% %2 übrig  </translation>
    </message>
    <message>
        <source>%1 of %2 images  -   %3
</source>
        <translation type="vanished">%1 von %2 Bildern  -   %3
</translation>
    </message>
    <message>
        <source>%1 images: %2 written, %3 up to date, %4 failed%5
</source>
        <translation type="vanished">%1 Bilder: %2 geschrieben, %3 aktuell, %4 fehlgeschlagen%5
</translation>
    </message>
    <message>
        <source> (stopped)</source>
        <translation type="vanished"> (abgebrochen)</translation>
    </message>
</context>
<context>
    <name>brevora::Commands</name>
    <message>
        <location filename="../window/commands.cpp" line="+57"/>
        <source>Select a target folder</source>
        <translation>Wählen Sie einen Zielordner</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Warning. This process will take %1 minutes and will impact on any other use of your PC until finished. Do you want to continue?</source>
        <translation>Warnung. Dieser Vorgang dauert %1 Minuten und beeinträchtigt jede andere Nutzung Ihres PCs, bis er beendet ist. Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Resize Cancelled</source>
        <translation>Verkleinern abgebrochen</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>The source and target folders MUST be different. Resize Cancelled.</source>
        <translation>Quell- und Zielordner MÜSSEN verschieden sein. Verkleinern abgebrochen.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Width and Height must each be at least 1 pixel. Resize Cancelled.</source>
        <translation>Breite und Höhe müssen je mindestens 1 Pixel betragen. Verkleinern abgebrochen.</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Enter new folder name</source>
        <translation>Namen des neuen Ordners eingeben</translation>
    </message>
    <message>
        <location line="+6"/>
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
        <location line="+54"/>
        <source>The drive %1 is not ready.</source>
        <translation>Das Laufwerk %1 ist nicht bereit.</translation>
    </message>
</context>
<context>
    <name>brevora::DriveList</name>
    <message>
        <location filename="../window/drivelist.cpp" line="+29"/>
        <source>~ Home (%1)</source>
        <translation>~ Persönlicher Ordner (%1)</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>%1 - not ready</source>
        <translation>%1 – nicht bereit</translation>
    </message>
</context>
<context>
    <name>brevora::MainWindow</name>
    <message>
        <location filename="../window/mainwindow.cpp" line="+157"/>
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
        <location line="+31"/>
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
        <location filename="../window/presenter.cpp" line="+39"/>
        <source>... and %1 more</source>
        <translation>... und %1 weitere</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Folders not selected. Select them and Scan again</source>
        <translation>Ordner nicht gewählt. Wählen Sie sie und prüfen Sie erneut</translation>
    </message>
    <message>
        <location line="+18"/>
        <source> Directories Found</source>
        <translation> Ordner gefunden</translation>
    </message>
    <message>
        <location line="+3"/>
        <source> Files  -   </source>
        <translation> Dateien  -   </translation>
    </message>
    <message>
        <location line="+24"/>
        <location line="+226"/>
        <source>1 folder could not be read:</source>
        <translation>1 Ordner konnte nicht gelesen werden:</translation>
    </message>
    <message>
        <location line="-225"/>
        <location line="+226"/>
        <source>%1 folders could not be read:</source>
        <translation>%1 Ordner konnten nicht gelesen werden:</translation>
    </message>
    <message>
        <location line="-224"/>
        <source>

Their photographs are not counted and will not be resized.</source>
        <translation>

Ihre Fotos werden nicht gezählt und nicht verkleinert.</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Processing - Please do not Interrupt the Process</source>
        <translation>In Arbeit – bitte den Vorgang nicht unterbrechen</translation>
    </message>
    <message>
        <location line="+151"/>
        <source>FINISHED</source>
        <translation>FERTIG</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Finished</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>1 copy written</source>
        <translation>1 Kopie geschrieben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 copies written</source>
        <translation>%1 Kopien geschrieben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>, %1 already up to date</source>
        <translation>, %1 bereits aktuell</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>

Their photographs were not resized.</source>
        <translation>

Ihre Fotos wurden nicht verkleinert.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>1 image could not be resized:</source>
        <translation>1 Bild konnte nicht verkleinert werden:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 images could not be resized:</source>
        <translation>%1 Bilder konnten nicht verkleinert werden:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>

The decoder also remarked on these images:</source>
        <translation>

Der Decoder hatte außerdem Anmerkungen zu diesen Bildern:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Every image was resized; the decoder remarked on these:</source>
        <translation>Jedes Bild wurde verkleinert; der Decoder hatte Anmerkungen zu diesen:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The decoder remarked on these images:</source>
        <translation>Der Decoder hatte Anmerkungen zu diesen Bildern:</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>1 image appeared after the scan and was left for the next run.</source>
        <translation>1 Bild kam nach der Prüfung hinzu und bleibt für den nächsten Lauf.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 images appeared after the scan and were left for the next run.</source>
        <translation>%1 Bilder kamen nach der Prüfung hinzu und bleiben für den nächsten Lauf.</translation>
    </message>
    <message>
        <location line="+26"/>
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
    <message>
        <location line="+6"/>
        <source>1 copy written to %1</source>
        <translation>1 Kopie nach %1 geschrieben</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 copies written to %2</source>
        <translation>%1 Kopien nach %2 geschrieben</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>1 image could not be resized.</source>
        <translation>1 Bild konnte nicht verkleinert werden.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 images could not be resized.</source>
        <translation>%1 Bilder konnten nicht verkleinert werden.</translation>
    </message>
</context>
</TS>
