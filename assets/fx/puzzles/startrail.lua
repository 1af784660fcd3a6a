-- The crystal puzzle's finale: a comet of light that runs round the star
-- (its head at dLocus) leaving a glittering tail in the crystals' colours.
-- Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(400)
SetTexture("images/puzzles/fx/sparkle.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(4))
pVelocity:Init(f2dRadius(30))
pScale:Init(fRange(0.4, 1.1))
pColor:Init(fPick(Color(0.55, 1, 0.74, 1), Color(0.96, 0.97, 1, 1), Color(0.62, 0.82, 1, 1),
                  Color(1, 0.66, 0.6, 1), Color(1, 0.95, 0.66, 1)))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(pColor, fFade(pAge, 1, 900, 0)))
Anim(fExpire(fLess(900, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(260, seconds * 1000)) end
end
