// Kavrel for JavaScript: JPEG files made smaller without touching their image data.

/** A kind of segment that keep and drop name. */
export type Kind =
  | 'icc'
  | 'orientation'
  | 'exif'
  | 'xmp'
  | 'iptc'
  | 'comment'
  | 'trailer'
  | 'thumbnail'
  | 'all';

export interface Options {
  /** Kinds to keep as well, as kavrel --keep: a list, or one text with commas; an empty one
   * keeps nothing more. */
  keep?: Kind | Kind[] | string;
  /** Kinds to remove as well, as kavrel --drop; applied after keep. */
  drop?: Kind | Kind[] | string;
  /** Exactly the cut of kavrel32 instead of a policy; takes no keep or drop. */
  designed?: boolean;
  /** The file's name in the report ("path"); empty when not given. */
  name?: string;
}

/** One segment or stretch of the source, as kavrel's JSON report lists it. */
export interface Segment {
  /** "APP1 Exif", "APP2 ICC_PROFILE 1/1", "scan data", "trailer", ... */
  name: string;
  /** "exif", "icc", "image", "trailer", ... */
  kind: string;
  offset: number;
  length: number;
}

/** A piece of the cleaned file that the plan writes. */
export interface WrittenPiece {
  name: string;
  length: number;
  /** "normalised header", "orientation 6" */
  note?: string;
}

/** The report kavrel --json gives for one file, parsed. */
export interface Report {
  path: string;
  path_base64?: string;
  outcome: 'cleaned' | 'would-clean' | 'already-clean' | 'not-jpeg' | 'damaged' | 'not-cleanable';
  bytes_before: number;
  bytes_after: number;
  removed: Segment[];
  kept: Segment[];
  written: WrittenPiece[];
  /** For a file left alone: what is wrong. */
  error?: string;
}

/** A piece of the cleaned file: bytes written, or a stretch of the source copied. */
export type Piece = { bytes: Uint8Array } | { offset: number; length: number };

interface Reported {
  /** The report, parsed. */
  report: Report;
  /** The report as the line kavrel --json prints (without its newline). */
  json: string;
  /** The lines kavrel -n prints for the file, a line per segment; empty when left alone. */
  text: string;
}

/** Options kavrel would refuse: no report. */
export interface OptionError {
  ok: false;
  error: string;
}

/** A file left alone (not a JPEG, damaged): its report and what is wrong. */
export type FileError = Reported & { ok: false; error: string };

export type PlanResult = (Reported & { ok: true; pieces: Piece[] }) | FileError | OptionError;
export type CleanResult = (Reported & { ok: true; bytes: Uint8Array }) | FileError | OptionError;

/** A dry run: what cleaning would remove and keep (kavrel -n --json), and how the cleaned
 * file is made. */
export function plan(bytes: Uint8Array | ArrayBuffer | ArrayBufferView, options?: Options): PlanResult;

/** Cleans a file; its bytes are the input itself when it is already clean. */
export function clean(bytes: Uint8Array | ArrayBuffer | ArrayBufferView, options?: Options): CleanResult;

/** The kinds keep and drop take. */
export const kinds: readonly Kind[];
